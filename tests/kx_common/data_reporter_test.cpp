/*
 * Checks how report events leave the process, against a test service that records the requests it
 * receives. The reporter singleton is driven through initialising, reporting and flushing, and
 * must leave that record empty. The sending procedure is called directly with a queue of its own,
 * and the recorded queries are split, unescaped and decoded back to the original events. The check
 * value is recomputed here with zlib, so the two calculations must agree.
 */
#include "kx_common/net/data_reporter.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <zlib.h>
#include "kx_build_settings.h"

#include <chrono>
#include <map>

#include "kx_common/other/other.h"
#include "support/transfer_test.h"

namespace {

namespace net = kx_common::net;

using DataReporterTest = kx_test::TransferTest;

// Values stay percent-encoded, because the caller checks the escaping itself. A repeated name
// keeps its last value, and an empty query gives one field with an empty name.
std::map<std::string, std::string> query_fields(const std::string& query) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string field = query.substr(start, end - start);
    const size_t equals = field.find('=');
    // Splits at the first equals sign, so an unescaped one from base64 padding would stay in the
    // value and be noticed.
    fields[field.substr(0, equals)] = equals == std::string::npos ? "" : field.substr(equals + 1);
    start = end + 1;
  }
  return fields;
}

// The decoded length comes back separately, so zero bytes inside the text survive. The buffer
// belongs to libcurl and has to go back through curl_free.
std::string percent_decoded(const std::string& text) {
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
  std::string result(decoded, static_cast<size_t>(length));
  curl_free(decoded);
  return result;
}

// CRC-32 of the event followed directly by the key, written as an unsigned decimal number.
std::string expected_ext(const std::string& event) {
  const std::string checked = event + kx_build::kReportCheckKey;
  return std::to_string(
      crc32(0L, reinterpret_cast<const Bytef*>(checked.data()), static_cast<uInt>(checked.size())));
}

// Declared first: the singleton is still untouched when the suite runs in one process.
TEST_F(DataReporterTest, FlushBeforeInitSendsNothing) {
  DataReporter::Instance().Flush();
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DataReporterTest, ReportedEventsAreNeverSent) {
  DataReporter& reporter = DataReporter::Instance();
  // The address is that of the recording service, so a request made by either flush would show up
  // there.
  reporter.Init((service_.BaseUrl() + "log.gif?project=Mirvo").c_str(), 1141, "0123ABCD", "user",
                "2", nullptr, "official", "app");
  reporter.Report(0, "scene[1001]code[22]desc[]", "official", "1.0.0.1141");
  reporter.Flush();
  reporter.Report(1, "", nullptr, nullptr);
  reporter.Flush();
  EXPECT_TRUE(service_.Requests().empty());
}

// The procedure for a queue that holds events: one request each, in queue order.
TEST_F(DataReporterTest, QueuedEventsGoOutInOrderWithDataAndCheckValue) {
  const std::string report_url = service_.BaseUrl() + "log.gif?project=Mirvo";
  const std::vector<std::string> events = {"{\"kind\":0,\"text\":\"scene[5]code[28]\"}",
                                           "\xff\xfe>?~ 渠道"};
  std::deque<std::string> queue(events.begin(), events.end());
  const auto start = std::chrono::steady_clock::now();
  net::send_report_events(report_url, queue);
  // A lower bound alone: sending two events has to take at least 200 ms, and a slow machine cannot
  // fail this.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_TRUE(queue.empty());

  const std::vector<Json::Value> requests = service_.RequestsTo("/log.gif");
  ASSERT_EQ(requests.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const std::string query = requests[i]["query"].asString();
    std::map<std::string, std::string> fields = query_fields(query);
    EXPECT_EQ(query.rfind("project=Mirvo&data=", 0), 0u) << query;
    EXPECT_EQ(fields["ext"], expected_ext(events[i]));
    EXPECT_EQ(fields["data"].find_first_of("+/="), std::string::npos) << "not escaped: " << query;
    EXPECT_EQ(kx_common::other_helper::base64_decode(percent_decoded(fields["data"])), events[i]);
  }
}

TEST(ReportRequestUrl, AppendsEscapedDataAndCheckValue) {
  ASSERT_TRUE(net::global_init());
  // base64 of "\xfb\xff" is "+/8=", every character of which needs escaping.
  EXPECT_EQ(net::report_request_url("https://d/log.gif?project=Mirvo", "\xfb\xff"),
            "https://d/log.gif?project=Mirvo&data=%2B%2F8%3D&ext=" + expected_ext("\xfb\xff"));
}

}  // namespace
