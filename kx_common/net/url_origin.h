// The origin of a URL ("scheme://host:port"), as libcurl reads the URL: what decides which server
// a request goes to, whatever else the text holds (user names, dots, letter case).
#pragma once

#include <string>

namespace kx_common::net {

// Lower-case scheme and host with the port always given ("https://example.com:443"); "" for a
// text that libcurl does not take as a URL with a host.
std::string url_origin(const std::string& url);

}  // namespace kx_common::net
