// Synchronous HTTP(S) GETs for short service calls. Each call owns its transfer handle, performs
// one GET and releases everything before it returns: no shared state, no retry, no log lines
// of their own (only fetch raises the request event hooks). The HTTP status is not examined:
// an error page is a body like any other, unless the caller asks fetch for the status.
#pragma once

#include <cstddef>
#include <string>

namespace kx_common::net {

// libcurl's write-callback signature; target is the function's own std::string body buffer.
using WriteCallback = size_t (*)(char* data, size_t size, size_t count, void* target);

// Appends size * count bytes to the std::string at target; returns size * count.
size_t append_to_string(char* data, size_t size, size_t count, void* target);

// Body length when the transfer succeeded (out replaced by the body), else 0 (out untouched).
// log_key (may be null) goes unchanged to the request event hooks; writer null means
// append_to_string. A caller that must tell an error page from content passes status, which
// receives the answer's HTTP status (0 when no answer came).
int fetch(const char* url, std::string& out, const char* log_key, int timeout_seconds,
          WriteCallback writer = nullptr, bool use_fixed_dns = false, long* status = nullptr);

// Like fetch, with the header block (lines split at any run of CR and LF) and no event hooks.
int fetch_with_headers(const char* url, const std::string& header_block, std::string& out,
                       int timeout_seconds, bool use_fixed_dns = false);

// Appends the body to out as it arrives and returns libcurl's code (2 when no handle exists).
// A non-empty dns_switch asks for the fixed resolver list.
int fetch_with_headers_code(const char* url, const std::string& header_block,
                            const std::string& dns_switch, std::string& out, int timeout_seconds);

// Percent-encoding as libcurl's escape does it; "" when it fails.
std::string url_escape(const std::string& text);

}  // namespace kx_common::net
