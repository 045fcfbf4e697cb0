// DataReporter: the report channel to the data-collection service. Nothing in the launcher
// queues an event, so Flush normally sends nothing; a queued event would go out as one GET of
// the report URL with its text in "data" and a check value in "ext".
#pragma once

#include <deque>
#include <mutex>
#include <string>

namespace kx_common::net {

// The request that carries one event: report_url (which has its query already), then "&data="
// with the event's base64 text, percent-encoded, and "&ext=" with the unsigned decimal CRC-32
// of the event text followed by the build's report check key, which the data-collection service
// shares.
std::string report_request_url(const std::string& report_url, const std::string& event);

// Sends the events in queue order, one request each (5 s limit, result ignored), with a pause
// of 100 ms after each; the queue is left empty.
void send_report_events(const std::string& report_url, std::deque<std::string>& events);

}  // namespace kx_common::net

class DataReporter {
 public:
  static DataReporter& Instance();

  // Null texts are kept as empty texts; version_text may be null.
  void Init(const char* report_url, int version, const char* device_id, const char* user_id,
            const char* product_type, const char* version_text, const char* channel_name,
            const char* app_id);
  // Records nothing: the launcher's events are not reported.
  void Report(int kind, const char* text, const char* channel_name, const char* version_text);
  // Sends what is queued while holding the channel's lock; with nothing queued, no request.
  void Flush();

 private:
  DataReporter() = default;

  std::mutex lock_;
  std::deque<std::string> events_;
  std::string report_url_;
  int version_ = 0;
  std::string device_id_;
  std::string user_id_;
  std::string product_type_;
  std::string version_text_;
  std::string channel_name_;
  std::string app_id_;
};
