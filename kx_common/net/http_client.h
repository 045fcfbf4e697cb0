// Synchronous HTTPS GETs for short service calls. Each call performs one GET on the calling
// thread's transfer handle (HandleLease, which keeps the connection to the host for the next
// call) and leaves no other state behind: no retry, no log lines of their own (only fetch raises
// the request event hooks). Only https is fetched. The HTTP status is not examined: an error
// page is a body like any other, unless the caller asks fetch for the status. Bodies are capped: a
// longer one, announced or arriving, fails the transfer with CURLE_FILESIZE_EXCEEDED (63).
#pragma once

#include <cstddef>
#include <string>

#include "kx_common/net/body_limits.h"

namespace kx_common::net {

// libcurl's write-callback signature; target is the function's own std::string body buffer.
using WriteCallback = size_t (*)(char* data, size_t size, size_t count, void* target);

// Appends size * count bytes to the std::string at target; returns size * count.
size_t append_to_string(char* data, size_t size, size_t count, void* target);

// Body length when the transfer succeeded (out replaced by the body), else 0 (out untouched).
// log_key (may be null) goes unchanged to the request event hooks; writer null means
// append_to_string. max_body_bytes caps what the writer is handed. A caller that must tell an
// error page from content passes status, which receives the answer's HTTP status (0 when no answer
// came); one that reports why nothing came passes code, which receives libcurl's code (2 when no
// handle exists).
int fetch(const char* url, std::string& out, const char* log_key, int timeout_seconds,
          WriteCallback writer = nullptr, bool use_fixed_dns = false,
          size_t max_body_bytes = kMaxListBytes, long* status = nullptr, int* code = nullptr);

// Like fetch, with the header block (lines split at any run of CR and LF) and no event hooks.
int fetch_with_headers(const char* url, const std::string& header_block, std::string& out,
                       int timeout_seconds, bool use_fixed_dns = false,
                       size_t max_body_bytes = kMaxListBytes);

// Appends the body to out as it arrives and returns libcurl's code (2 when no handle exists,
// 63 when the body is longer than max_body_bytes; out then holds at most that much of it).
// A non-empty dns_switch asks for the fixed resolver list.
int fetch_with_headers_code(const char* url, const std::string& header_block,
                            const std::string& dns_switch, std::string& out, int timeout_seconds,
                            size_t max_body_bytes = kMaxListBytes);

// Percent-encoding as libcurl's escape does it; "" when it fails.
std::string url_escape(const std::string& text);

}  // namespace kx_common::net
