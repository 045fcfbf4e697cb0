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

// Where a GET's body goes: the writer's target, filled no further than the cap.
struct BodySink {
  WriteCallback writer;
  std::string* body;
  size_t limit;
  size_t start;  // what the target held before this transfer
  bool over_limit = false;
};

size_t write_capped(char* data, size_t size, size_t count, void* sink) {
  auto* target = static_cast<BodySink*>(sink);
  const size_t received = target->body->size() - target->start;
  if (size * count > target->limit - received) {
    target->over_limit = true;
    return 0;  // libcurl ends the transfer
  }
  return target->writer(data, size, count, target->body);
}

struct Get {
  const char* url;
  curl_slist* headers;
  WriteCallback writer;
  std::string* body;
  int timeout_seconds;
  bool use_fixed_dns;
  size_t limit;
};

// One GET with the documented options; their results are ignored, as a transfer that lacks one
// still does its job, except that nothing but https goes out.
CURLcode perform_get(CURL* handle, const Get& get) {
  BodySink sink{get.writer ? get.writer : append_to_string, get.body, get.limit, get.body->size()};
  const CURLcode secure = set_secure_transfer(handle, get.url);
  if (secure != CURLE_OK) return secure;
  if (get.headers != nullptr) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, get.headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_capped);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(get.limit));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(get.timeout_seconds));
  // Time-outs must not rely on signals in a threaded program.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (get.use_fixed_dns) use_fixed_resolvers(handle);
  const CURLcode code = curl_easy_perform(handle);
  return sink.over_limit ? CURLE_FILESIZE_EXCEEDED : code;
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
          WriteCallback writer, bool use_fixed_dns, size_t max_body_bytes, long* status,
          int* code) {
  if (status != nullptr) *status = 0;
  if (code != nullptr) *code = CURLE_FAILED_INIT;
  const HandleLease handle;
  EventLog::Instance().CurlReqEvent(url, "", log_key);
  if (!handle) return 0;
  std::string body;
  const CURLcode result = perform_get(
      handle.get(), {url, nullptr, writer, &body, timeout_seconds, use_fixed_dns, max_body_bytes});
  if (status != nullptr) curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, status);
  if (code != nullptr) *code = result;
  int length = 0;
  if (result == CURLE_OK) {
    length = body_length(body);
    out = std::move(body);
  }
  EventLog::Instance().CurlRspEvent(url, kResponseText, log_key, result);
  return length;
}

int fetch_with_headers(const char* url, const std::string& header_block, std::string& out,
                       int timeout_seconds, bool use_fixed_dns, size_t max_body_bytes) {
  const HandleLease handle;
  if (!handle) return 0;
  const CurlList headers = split_header_block(header_block);
  std::string body;
  if (perform_get(handle.get(), {url, headers.get(), nullptr, &body, timeout_seconds, use_fixed_dns,
                                 max_body_bytes}) != CURLE_OK) {
    return 0;
  }
  const int length = body_length(body);
  out = std::move(body);
  return length;
}

int fetch_with_headers_code(const char* url, const std::string& header_block,
                            const std::string& dns_switch, std::string& out, int timeout_seconds,
                            size_t max_body_bytes) {
  const HandleLease handle;
  if (!handle) return CURLE_FAILED_INIT;
  const CurlList headers = split_header_block(header_block);
  return perform_get(handle.get(), {url, headers.get(), nullptr, &out, timeout_seconds,
                                    !dns_switch.empty(), max_body_bytes});
}

std::string url_escape(const std::string& text) {
  const HandleLease handle;
  if (!handle || text.size() > static_cast<size_t>(INT_MAX)) return {};
  char* escaped = curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) return {};
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

}  // namespace kx_common::net
