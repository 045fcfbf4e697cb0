/*
 * Runs three GET functions against a test service and checks what they return, what they leave in
 * the caller's string and what the service saw. A typical test publishes a file with Serve, may
 * alter the answer with Fault, and passes the resulting address to get_all or to one function. Two
 * of the functions return the body length, with 0 for failure, and replace the string on success;
 * the third returns a curl code and appends. The service keeps its record of requests until
 * ClearRequests, so a test that inspects several requests to one address in turn clears it between
 * them.
 */
#include "kx_common/net/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "support/transfer_test.h"

namespace {

namespace net = kx_common::net;

using HttpClientTest = kx_test::TransferTest;

// The three GET functions over one answer, so each rule is checked on all of them.
struct Answer {
  // Body length in bytes. 0 stands for a failed transfer as well as for an empty body; the string
  // beside it tells them apart.
  int fetch;
  std::string fetch_out;
  int with_headers;
  std::string with_headers_out;
  // A curl result code, where 0 (CURLE_OK) is success, unlike the two lengths above.
  int code;
  std::string code_out;
};

// Makes three separate requests, one after the other, each with its own string. The strings start
// as "untouched" to show whether a function wrote to them. code_out starts empty because that
// function appends, and code starts at -1, which is no curl result.
Answer get_all(const std::string& url) {
  Answer answer{0, "untouched", 0, "untouched", -1, ""};
  answer.fetch = net::fetch(url.c_str(), answer.fetch_out, nullptr, 5);
  answer.with_headers = net::fetch_with_headers(url.c_str(), "", answer.with_headers_out, 5);
  answer.code = net::fetch_with_headers_code(url.c_str(), "", "", answer.code_out, 5);
  return answer;
}

TEST_F(HttpClientTest, BodyOfASuccessfulTransferIsTheResult) {
  // 4 bytes of "list", the NUL and 8 bytes of "with nul" make 13. A body handled as a C string
  // would end after 4.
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
  // The count of 0 looks like a failure; the replaced "untouched" is what marks this transfer as
  // successful.
  EXPECT_EQ(answer.fetch_out, "");
  EXPECT_EQ(answer.with_headers, 0);
  EXPECT_EQ(answer.with_headers_out, "");
  EXPECT_EQ(answer.code, CURLE_OK);
}

TEST_F(HttpClientTest, FailedTransferLeavesOutUntouchedAndReportsTheCode) {
  const std::string url = Serve("slow.txt", "late");
  Json::Value stall;
  // The answer is held back for 3 seconds while the calls below allow 1, so the time limit ends
  // them first.
  stall["stall_ms"] = 3000;
  Fault("/slow.txt", stall);
  std::string out = "untouched";
  EXPECT_EQ(net::fetch(url.c_str(), out, nullptr, 1), 0);
  EXPECT_EQ(net::fetch_with_headers(url.c_str(), "", out, 1), 0);
  // Both calls share this string, so one check covers the two of them.
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(net::fetch_with_headers_code(url.c_str(), "", "", out, 1), CURLE_OPERATION_TIMEDOUT);

  // Nothing listens on port 1 of the loopback.
  const Answer refused = get_all("https://127.0.0.1:1/x");
  EXPECT_EQ(refused.fetch, 0);
  EXPECT_EQ(refused.fetch_out, "untouched");
  EXPECT_EQ(refused.with_headers, 0);
  EXPECT_EQ(refused.code, CURLE_COULDNT_CONNECT);
}

// Verification stays on: a service whose CA this program does not trust is refused, and so is
// one whose certificate, from a trusted CA, names another host.
TEST_F(HttpClientTest, UntrustedCertificateOrAnotherHostNameFails) {
  for (const bool trusted_ca : {false, true}) {
    SCOPED_TRACE(trusted_ca ? "another host name" : "untrusted CA");
    // The two rounds separate the causes: first the CA is unknown, then the CA is trusted and the
    // name in the certificate is wrong.
    kx_test::UpdateService stranger(trusted_ca ? kx_test::UpdateService::Scheme::kHttpsOtherName
                                               : kx_test::UpdateService::Scheme::kHttps);
    ASSERT_TRUE(stranger.Running());
    if (trusted_ca) {
      // The CA has to be trusted before the first transfer. Otherwise the second round would fail
      // for the same reason as the first and say nothing about host names.
      ASSERT_TRUE(kx_test::TrustServiceBesideProgram(stranger));
    }
    std::filesystem::create_directories(stranger.Root());
    // The file exists, so a transfer that skipped verification would return its 6 bytes instead of
    // 0.
    std::ofstream(stranger.Root() / "a.txt") << "secret";
    const Answer answer = get_all(stranger.BaseUrl() + "a.txt");
    EXPECT_EQ(answer.fetch, 0);
    EXPECT_EQ(answer.fetch_out, "untouched");
    EXPECT_EQ(answer.with_headers, 0);
    EXPECT_EQ(answer.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(answer.code_out, "");
    // The handshake fails before a request is sent, so the service has nothing on record.
    EXPECT_TRUE(stranger.Requests().empty());
  }
}

TEST_F(HttpClientTest, HeaderBlockIsSplitAtRunsOfCrAndLf) {
  const std::string url = Serve("h.txt", "x");
  std::string out;
  ASSERT_EQ(net::fetch_with_headers(url.c_str(), "", out, 5), 1);
  // The headers of a request without extra ones, used as the baseline. The comparisons below can
  // cover the whole set because the address stays the same.
  const Json::Value plain = OnlyRequestTo("/h.txt")["headers"];
  service_.ClearRequests();

  // A block of nothing but line breaks adds no header, not even an empty one.
  ASSERT_EQ(net::fetch_with_headers(url.c_str(), "\r\n\n\r", out, 5), 1);
  EXPECT_EQ(OnlyRequestTo("/h.txt")["headers"], plain);
  service_.ClearRequests();

  // The run of four characters between the two headers counts as one separator.
  ASSERT_EQ(net::fetch_with_headers(url.c_str(), "a:1\r\n\r\nb:2", out, 5), 1);
  Json::Value headers = OnlyRequestTo("/h.txt")["headers"];
  EXPECT_EQ(headers["a"].asString(), "1");
  EXPECT_EQ(headers["b"].asString(), "2");
  headers.removeMember("a");
  headers.removeMember("b");
  // With a and b taken out, the rest must equal the baseline; a stray header made from the gap
  // would show here.
  EXPECT_EQ(headers, plain);
  service_.ClearRequests();

  // Runs at the start and end are skipped, and CR alone separates too. The code variant follows
  // the same rule.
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
  // libcurl sends these three headers only when an option asks for them, so their absence shows
  // that no such option is set.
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
  // curl passes the length as size times count. The bytes are changed in place, so the append
  // below stores the upper-case text.
  for (size_t i = 0; i < size * count; ++i) data[i] = static_cast<char>(std::toupper(data[i]));
  // The result goes back to curl, which ends the transfer with an error if it differs from the
  // number of bytes offered.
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
  // The code variant appends, so the "dns" of the earlier calls has to go first.
  out.clear();
  EXPECT_EQ(net::fetch_with_headers_code(url.c_str(), "", "on", out, 5), CURLE_OK);
  EXPECT_EQ(out, "dns");
}

// Clear text and local files are refused by the GET functions themselves: lists, skin packages
// and service calls all come through them.
TEST_F(HttpClientTest, OnlyHttpsIsFetched) {
  kx_test::UpdateService plain(kx_test::UpdateService::Scheme::kHttp);
  ASSERT_TRUE(plain.Running());
  std::filesystem::create_directories(plain.Root());
  std::ofstream(plain.Root() / "list.xml") << "<list/>";
  kx_test::TempDir dir;
  // The file exists and is readable, so its refusal comes from the scheme and not from a missing
  // file.
  const std::filesystem::path local = dir.Write("list.xml", "<local/>");
  for (const std::string& url : {plain.BaseUrl() + "list.xml", "file://" + local.string()}) {
    const Answer answer = get_all(url);
    EXPECT_EQ(answer.fetch, 0) << url;
    EXPECT_EQ(answer.fetch_out, "untouched") << url;
    EXPECT_EQ(answer.with_headers, 0) << url;
    EXPECT_EQ(answer.with_headers_out, "untouched") << url;
    EXPECT_EQ(answer.code, CURLE_UNSUPPORTED_PROTOCOL) << url;
    EXPECT_EQ(answer.code_out, "") << url;
  }
  // The refusal comes before a request is sent, not after reading an answer.
  EXPECT_TRUE(plain.Requests().empty());
}

// A body longer than the caller's cap fails the transfer with 63, whether its length is
// announced or it simply does not end; the code variant keeps no more than the cap.
TEST_F(HttpClientTest, BodyLongerThanTheCapFails) {
  const std::string url = Serve("answer.json", std::string(1000, 'a'));
  const struct {
    const char* what;
    // JSON for the service's behaviour. "{}" asks for nothing special, so the 1000 bytes are sent
    // with their length.
    const char* fault;
    // Largest body accepted, inclusive: 1000 bytes pass a cap of 1000 and fail at 999.
    size_t cap;
    int code;
  } cases[] = {
      {"announced, above the cap", "{}", 999, CURLE_FILESIZE_EXCEEDED},
      {"announced, at the cap", "{}", 1000, CURLE_OK},
      {"chunked, above the cap", R"({"no_content_length": true})", 999, CURLE_FILESIZE_EXCEEDED},
      {"chunked, at the cap", R"({"no_content_length": true})", 1000, CURLE_OK},
      {"endless", R"({"endless": true})", 100000, CURLE_FILESIZE_EXCEEDED},
      {"endless, default cap", R"({"endless": true})", net::kMaxListBytes, CURLE_FILESIZE_EXCEEDED},
  };
  for (const auto& c : cases) {
    Json::Value fault;
    std::istringstream(c.fault) >> fault;
    Fault("/answer.json", fault);
    const int length = c.code == CURLE_OK ? 1000 : 0;
    std::string out = "untouched";
    // The 30 seconds leave room for the cap to be reached; an endless body would otherwise end in
    // a timeout with another code.
    EXPECT_EQ(net::fetch(url.c_str(), out, nullptr, 30, nullptr, false, c.cap), length) << c.what;
    EXPECT_EQ(net::fetch_with_headers(url.c_str(), "", out, 30, false, c.cap), length) << c.what;
    // On success the string holds the body, so the check applies to failures.
    if (c.code != CURLE_OK) {
      EXPECT_EQ(out, "untouched") << c.what;
    }
    std::string appended = "x";
    EXPECT_EQ(net::fetch_with_headers_code(url.c_str(), "", "", appended, 30, c.cap), c.code)
        << c.what;
    // The 1 is the "x" already there: with a cap of 999 the string may reach 1000 characters.
    EXPECT_LE(appended.size(), 1 + c.cap) << c.what;
  }
  EXPECT_GT(net::kMaxListBytes, net::kMaxAnswerBytes);
}

// One launcher start asks the same host several times; the requests of a thread share one
// connection.
TEST_F(HttpClientTest, RequestsOfOneThreadShareAConnection) {
  const std::string url = Serve("a.txt", "a");
  std::string out;
  ASSERT_EQ(net::fetch(url.c_str(), out, nullptr, 5), 1);
  ASSERT_EQ(net::fetch_with_headers(url.c_str(), "k:v", out, 5), 1);
  ASSERT_EQ(net::fetch_with_headers_code(url.c_str(), "", "", out, 5), CURLE_OK);
  const std::vector<Json::Value> requests = service_.RequestsTo("/a.txt");
  ASSERT_EQ(requests.size(), 3u);
  for (const Json::Value& request : requests) {
    // The same client port on the service's side means the same connection; a new one would
    // normally come from another port.
    EXPECT_EQ(request["client_port"], requests[0]["client_port"]);
  }
  // Options of one request do not carry over into the next.
  EXPECT_EQ(requests[1]["headers"]["k"].asString(), "v");
  EXPECT_FALSE(requests[2]["headers"].isMember("k"));
}

TEST(UrlEscape, EncodesAllButUnreservedCharacters) {
  // This test does not use the fixture, so it initialises the library itself.
  ASSERT_TRUE(net::global_init());
  // Escaping works on bytes: the two characters of "渠道" are six UTF-8 bytes and give six escapes.
  // The string with a NUL is built with its length, so both of its bytes are converted.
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
