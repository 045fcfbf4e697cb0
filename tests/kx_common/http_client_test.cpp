#include "kx_common/net/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/transfer_test.h"

namespace {

namespace net = kx_common::net;

using HttpClientTest = kx_test::TransferTest;

// The three GET functions over one answer, so each rule is checked on all of them.
struct Answer {
  int fetch;
  std::string fetch_out;
  int with_headers;
  std::string with_headers_out;
  int code;
  std::string code_out;
};

Answer get_all(const std::string& url) {
  Answer answer{0, "untouched", 0, "untouched", -1, ""};
  answer.fetch = net::fetch(url.c_str(), answer.fetch_out, nullptr, 5);
  answer.with_headers = net::fetch_with_headers(url.c_str(), "", answer.with_headers_out, 5);
  answer.code = net::fetch_with_headers_code(url.c_str(), "", "", answer.code_out, 5);
  return answer;
}

TEST_F(HttpClientTest, BodyOfASuccessfulTransferIsTheResult) {
  const std::string body("list\0with nul", 13);
  const Answer answer = get_all(Serve("list.xml", body));
  EXPECT_EQ(answer.fetch, 13);
  EXPECT_EQ(answer.fetch_out, body);
  EXPECT_EQ(answer.with_headers, 13);
  EXPECT_EQ(answer.with_headers_out, body);
  EXPECT_EQ(answer.code, CURLE_OK);
  EXPECT_EQ(answer.code_out, body);
}

// The status is not examined: the object store's error document is a body like any other.
TEST_F(HttpClientTest, ErrorDocumentOf404IsHandedOver) {
  const Answer answer = get_all(service_.BaseUrl() + "skins/missing.zip");
  EXPECT_GT(answer.fetch, 0);
  EXPECT_NE(answer.fetch_out.find("<Code>NoSuchKey</Code>"), std::string::npos);
  EXPECT_EQ(answer.with_headers, answer.fetch);
  EXPECT_EQ(answer.with_headers_out, answer.fetch_out);
  EXPECT_EQ(answer.code, CURLE_OK);
  EXPECT_EQ(answer.code_out, answer.fetch_out);
}

TEST_F(HttpClientTest, EmptyBodyCountsZeroAndReplacesOut) {
  const std::string url = Serve("empty.txt", "");
  const Answer answer = get_all(url);
  EXPECT_EQ(answer.fetch, 0);
  EXPECT_EQ(answer.fetch_out, "");
  EXPECT_EQ(answer.with_headers, 0);
  EXPECT_EQ(answer.with_headers_out, "");
  EXPECT_EQ(answer.code, CURLE_OK);
}

TEST_F(HttpClientTest, FailedTransferLeavesOutUntouchedAndReportsTheCode) {
  const std::string url = Serve("slow.txt", "late");
  Json::Value stall;
  stall["stall_ms"] = 3000;
  Fault("/slow.txt", stall);
  std::string out = "untouched";
  EXPECT_EQ(net::fetch(url.c_str(), out, nullptr, 1), 0);
  EXPECT_EQ(net::fetch_with_headers(url.c_str(), "", out, 1), 0);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(net::fetch_with_headers_code(url.c_str(), "", "", out, 1), CURLE_OPERATION_TIMEDOUT);

  // Nothing listens on port 1 of the loopback.
  const Answer refused = get_all("https://127.0.0.1:1/x");
  EXPECT_EQ(refused.fetch, 0);
  EXPECT_EQ(refused.fetch_out, "untouched");
  EXPECT_EQ(refused.with_headers, 0);
  EXPECT_EQ(refused.code, CURLE_COULDNT_CONNECT);
}

// Verification stays on: a service whose CA this program does not trust is refused.
TEST_F(HttpClientTest, UntrustedCertificateFails) {
  kx_test::UpdateService stranger;
  ASSERT_TRUE(stranger.Running());
  std::filesystem::create_directories(stranger.Root());
  std::ofstream(stranger.Root() / "a.txt") << "secret";
  const Answer answer = get_all(stranger.BaseUrl() + "a.txt");
  EXPECT_EQ(answer.fetch, 0);
  EXPECT_EQ(answer.fetch_out, "untouched");
  EXPECT_EQ(answer.with_headers, 0);
  EXPECT_EQ(answer.code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(answer.code_out, "");
  EXPECT_TRUE(stranger.Requests().empty());
}

TEST_F(HttpClientTest, HeaderBlockIsSplitAtRunsOfCrAndLf) {
  const std::string url = Serve("h.txt", "x");
  std::string out;
  ASSERT_EQ(net::fetch_with_headers(url.c_str(), "", out, 5), 1);
  const Json::Value plain = OnlyRequestTo("/h.txt")["headers"];
  service_.ClearRequests();

  ASSERT_EQ(net::fetch_with_headers(url.c_str(), "\r\n\n\r", out, 5), 1);
  EXPECT_EQ(OnlyRequestTo("/h.txt")["headers"], plain);
  service_.ClearRequests();

  ASSERT_EQ(net::fetch_with_headers(url.c_str(), "a:1\r\n\r\nb:2", out, 5), 1);
  Json::Value headers = OnlyRequestTo("/h.txt")["headers"];
  EXPECT_EQ(headers["a"].asString(), "1");
  EXPECT_EQ(headers["b"].asString(), "2");
  headers.removeMember("a");
  headers.removeMember("b");
  EXPECT_EQ(headers, plain);
  service_.ClearRequests();

  ASSERT_EQ(net::fetch_with_headers_code(url.c_str(), "\nappId:k\r\rbusiType:t\n", "", out, 5),
            CURLE_OK);
  headers = OnlyRequestTo("/h.txt")["headers"];
  EXPECT_EQ(headers["appId"].asString(), "k");
  EXPECT_EQ(headers["busiType"].asString(), "t");
}

TEST_F(HttpClientTest, RequestIsAPlainGet) {
  std::string out;
  ASSERT_GT(net::fetch(Serve("g.txt", "x").c_str(), out, nullptr, 5), 0);
  const Json::Value request = OnlyRequestTo("/g.txt");
  EXPECT_EQ(request["method"].asString(), "GET");
  EXPECT_FALSE(request["headers"].isMember("User-Agent"));
  EXPECT_FALSE(request["headers"].isMember("Accept-Encoding"));
  EXPECT_FALSE(request["headers"].isMember("Cookie"));
}

TEST_F(HttpClientTest, CodeVariantAppendsToOut) {
  std::string out = "x";
  EXPECT_EQ(net::fetch_with_headers_code(Serve("y.txt", "y").c_str(), "", "", out, 5), CURLE_OK);
  EXPECT_EQ(out, "xy");
}

// A writer of the caller's still fills the function's own buffer, which becomes out.
size_t upper_case(char* data, size_t size, size_t count, void* target) {
  for (size_t i = 0; i < size * count; ++i) data[i] = static_cast<char>(std::toupper(data[i]));
  return net::append_to_string(data, size, count, target);
}

TEST_F(HttpClientTest, FetchUsesTheGivenWriterOnItsOwnBuffer) {
  std::string out = "old";
  EXPECT_EQ(net::fetch(Serve("w.txt", "abc").c_str(), out, nullptr, 5, upper_case), 3);
  EXPECT_EQ(out, "ABC");
}

// The resolver override needs an asynchronous resolver; without one the transfer still runs.
TEST_F(HttpClientTest, FixedResolverRequestStillTransfers) {
  const std::string url = Serve("d.txt", "dns");
  std::string out;
  EXPECT_EQ(net::fetch(url.c_str(), out, nullptr, 5, nullptr, true), 3);
  EXPECT_EQ(net::fetch_with_headers(url.c_str(), "", out, 5, true), 3);
  out.clear();
  EXPECT_EQ(net::fetch_with_headers_code(url.c_str(), "", "on", out, 5), CURLE_OK);
  EXPECT_EQ(out, "dns");
}

TEST(UrlEscape, EncodesAllButUnreservedCharacters) {
  ASSERT_TRUE(net::global_init());
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"a b/c", "a%20b%2Fc"},
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a+b=c&d", "a%2Bb%3Dc%26d"},
      {std::string("\0\xff", 2), "%00%FF"},
      {"渠道", "%E6%B8%A0%E9%81%93"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::url_escape(c.text), c.escaped) << c.text;
}

}  // namespace
