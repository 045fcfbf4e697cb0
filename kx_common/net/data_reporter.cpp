/*
 * Turns queued event texts into GET requests and sends them one after another on the caller's
 * thread. Init stores the report address, and Flush drains the queue through send_report_events.
 * Both take the same lock, so a flush cannot see a half-written address.
 */
#include "kx_common/net/data_reporter.h"

#include <chrono>
#include <thread>

#include "kx_build_settings.h"
#include "kx_common/net/http_client.h"
#include "kx_common/other/other.h"

namespace kx_common::net {
namespace {

constexpr int kReportTimeoutSeconds = 5;
constexpr auto kPauseAfterReport = std::chrono::milliseconds(100);

// Building a std::string from a null pointer is undefined, so null has to be caught here.
std::string text_of(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

std::string report_request_url(const std::string& report_url, const std::string& event) {
  // The check covers the raw event, before base64 and escaping.
  const std::string check_text = event + kx_build::kReportCheckKey;
  const std::string ext = std::to_string(other_helper::text_crc32(check_text.c_str()));
  // Base64 can contain "+", "/" and "=", which mean something else in a query: the event "a"
  // becomes "YQ==" and goes out as "YQ%3D%3D".
  const std::string data = url_escape(other_helper::base64_encode(event));
  return report_url + "&data=" + data + "&ext=" + ext;
}

void send_report_events(const std::string& report_url, std::deque<std::string>& events) {
  while (!events.empty()) {
    const std::string url = report_request_url(report_url, events.front());
    // Removed before the request, so an event whose transfer fails is not sent again.
    events.pop_front();
    std::string answer;
    fetch(url.c_str(), answer, nullptr, kReportTimeoutSeconds);
    std::this_thread::sleep_for(kPauseAfterReport);
  }
}

}  // namespace kx_common::net

DataReporter& DataReporter::Instance() {
  static DataReporter* instance = new DataReporter();  // lives until the process ends
  return *instance;
}

void DataReporter::Init(const char* report_url, int version, const char* device_id,
                        const char* user_id, const char* product_type, const char* version_text,
                        const char* channel_name, const char* app_id) {
  const std::lock_guard guard(lock_);
  report_url_ = kx_common::net::text_of(report_url);
  version_ = version;
  device_id_ = kx_common::net::text_of(device_id);
  user_id_ = kx_common::net::text_of(user_id);
  product_type_ = kx_common::net::text_of(product_type);
  version_text_ = kx_common::net::text_of(version_text);
  channel_name_ = kx_common::net::text_of(channel_name);
  app_id_ = kx_common::net::text_of(app_id);
}

void DataReporter::Report(int, const char*, const char*, const char*) {}

void DataReporter::Flush() {
  // Held through the requests and pauses: with three events queued, Init may wait about 15
  // seconds.
  const std::lock_guard guard(lock_);
  kx_common::net::send_report_events(report_url_, events_);
}
