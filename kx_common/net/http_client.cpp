#include "kx_common/net/http_client.h"

#include <climits>
#include <mutex>
#include <new>

#include "kx_common/log/event_log.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/curl_setup.h"

namespace kx_common::net {
namespace {

constexpr char kFixedResolvers[] = "114.114.114.114,223.5.5.5,119.29.29.29,180.76.76.76";
// Stands in for the body in the response event; bodies are never logged.
constexpr char kResponseText[] = "Get接口不输出具体内容,根据curl的返回值判断是否正常";

// Without an asynchronous resolver libcurl refuses the override; the transfer then resolves
// through the system, and the log says so once rather than on every call.
void use_fixed_resolvers(CURL* handle) {
  const CURLcode code = curl_easy_setopt(handle, CURLOPT_DNS_SERVERS, kFixedResolvers);
  if (code == CURLE_OK) return;
  static std::once_flag reported;
  std::call_once(reported, [code] {
    KX_LOG(LOG_LEVEL_WARN, "DNS override unavailable (%d:%s), using the system resolver", code,
           curl_easy_strerror(code));
  });
}

CurlList split_header_block(const std::string& block) {
  CurlList list;
  size_t start = 0;
  while (start < block.size()) {
    const size_t end = block.find_first_of("\r\n", start);
    const std::string line = block.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty()) {
      curl_slist* head = curl_slist_append(list.get(), line.c_str());
      if (head != nullptr) {
        list.release();
        list.reset(head);
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return list;
}

// One GET with the documented options; option results are ignored, as a transfer that lacks one
// still does its job.
CURLcode perform_get(CURL* handle, const char* url, curl_slist* headers, WriteCallback writer,
                     std::string* target, int timeout_seconds, bool use_fixed_dns) {
  curl_easy_setopt(handle, CURLOPT_URL, url);
  if (headers != nullptr) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writer ? writer : append_to_string);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, target);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds));
  // Time-outs must not rely on signals in a threaded program.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  set_tls_verification(handle);
  if (use_fixed_dns) use_fixed_resolvers(handle);
  return curl_easy_perform(handle);
}

int body_length(const std::string& body) {
  return body.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(body.size());
}

}  // namespace

size_t append_to_string(char* data, size_t size, size_t count, void* target) {
  const size_t bytes = size * count;
  try {
    static_cast<std::string*>(target)->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;  // libcurl ends the transfer with a write error
  }
  return bytes;
}

int fetch(const char* url, std::string& out, const char* log_key, int timeout_seconds,
          WriteCallback writer, bool use_fixed_dns, long* status) {
  if (status != nullptr) *status = 0;
  CurlHandle handle(curl_easy_init());
  EventLog::Instance().CurlReqEvent(url, "", log_key);
  if (!handle) return 0;
  std::string body;
  const CURLcode code =
      perform_get(handle.get(), url, nullptr, writer, &body, timeout_seconds, use_fixed_dns);
  if (status != nullptr) curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, status);
  int length = 0;
  if (code == CURLE_OK) {
    length = body_length(body);
    out = std::move(body);
  }
  EventLog::Instance().CurlRspEvent(url, kResponseText, log_key, code);
  return length;
}

int fetch_with_headers(const char* url, const std::string& header_block, std::string& out,
                       int timeout_seconds, bool use_fixed_dns) {
  CurlHandle handle(curl_easy_init());
  if (!handle) return 0;
  const CurlList headers = split_header_block(header_block);
  std::string body;
  if (perform_get(handle.get(), url, headers.get(), nullptr, &body, timeout_seconds,
                  use_fixed_dns) != CURLE_OK) {
    return 0;
  }
  const int length = body_length(body);
  out = std::move(body);
  return length;
}

int fetch_with_headers_code(const char* url, const std::string& header_block,
                            const std::string& dns_switch, std::string& out, int timeout_seconds) {
  CurlHandle handle(curl_easy_init());
  if (!handle) return CURLE_FAILED_INIT;
  const CurlList headers = split_header_block(header_block);
  return perform_get(handle.get(), url, headers.get(), nullptr, &out, timeout_seconds,
                     !dns_switch.empty());
}

std::string url_escape(const std::string& text) {
  CurlHandle handle(curl_easy_init());
  if (!handle || text.size() > static_cast<size_t>(INT_MAX)) return {};
  char* escaped = curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) return {};
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

}  // namespace kx_common::net
