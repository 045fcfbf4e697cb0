// The proxy a user's system settings choose for an address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Windows: the proxy of the user's Internet settings as WinHTTP sees them (a proxy set by hand
// with its bypass list, or what an automatic configuration script or WPAD answers for the
// address), as "http://host:port", or "" for a direct connection. nullopt when the system sets
// no proxy at all; libcurl then looks at the environment's https_proxy and no_proxy itself, as
// it always does on Linux.
std::optional<std::string> system_proxy(std::string_view url);

// The proxy that a WinHTTP proxy text ("host:port", or per scheme "http=h:p;https=h:p") and
// bypass list ("*.example.com;10.*;<local>") give for the address: "http://host:port", or ""
// for a direct connection.
std::string choose_proxy(std::wstring_view proxies, std::wstring_view bypass,
                         std::wstring_view url);

}  // namespace host
