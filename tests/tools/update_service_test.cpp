// update_service over real HTTPS with libcurl: signed API requests, the answers made from the
// releases folder, files with HEAD and ranges, every fault, and the request record.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kx_build_settings.h"
#include "kx_common/net/json_text.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_service.h"
#include "support/wait.h"

namespace {

namespace oh = kx_common::other_helper;

using Clock = std::chrono::steady_clock;

// What one transfer left behind, filled by the two callbacks below and by GetUrl. A status still
// at 0 after the transfer means no HTTP response was received, so check `code` first when a test
// depends on the answer.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  // -1 is libcurl's own value for a length that was not announced, so a test can tell a missing
  // Content-Length from a length of 0.
  curl_off_t content_length = -1;
  // When the transfer started, and when each piece of the body arrived (by its first byte).
  Clock::time_point start;
  // The key is the body offset of the piece's first byte. With pieces of 200 and 800 bytes the
  // keys are 0 and 200.
  std::map<size_t, Clock::time_point> pieces;

  // Milliseconds from the start until the piece that begins at `offset` arrived; -1 when no
  // piece begins there.
  int64_t ArrivalMs(size_t offset) const {
    // The lookup is exact: with pieces at 0 and 200, offset 150 gives -1. A test that expects a
    // minimum delay therefore also fails when the service did not split the body at that byte.
    const auto piece = pieces.find(offset);
    if (piece == pieces.end()) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(piece->second - start).count();
  }
};

// No answer of these tests comes near this; an endless body is cut here (code 23).
constexpr size_t kMaxBody = 1 << 20;

// Write callback of libcurl. Returning less than it was handed makes libcurl end the transfer with
// CURLE_WRITE_ERROR. The piece that would cross the limit is dropped whole, so the body never
// grows past 1,048,576 bytes and what came before stays readable.
size_t append_body(char* data, size_t size, size_t count, void* target) {
  auto* reply = static_cast<Reply*>(target);
  if (reply->body.size() + size * count > kMaxBody) return 0;
  // This must come before the append: the body's size at this moment is the offset of the new
  // piece.
  reply->pieces.emplace(reply->body.size(), Clock::now());
  reply->body.append(data, size * count);
  return size * count;
}

// Header callback of libcurl, called once per header line. "Content-Range: bytes 10-19/1000" and
// its line end become the key "content-range" with the value "bytes 10-19/1000". The status line
// and the closing blank line have no colon and are skipped; a repeated header replaces the earlier
// value.
size_t keep_header(char* data, size_t size, size_t count, void* target) {
  const std::string line(data, size * count);
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    // A header without a value still works: its line end stops this search, and the next erase
    // then removes everything that is left.
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n") + 1);
    (*static_cast<std::map<std::string, std::string>*>(
        target))[oh::to_lower(line.substr(0, colon).c_str())] = value;
  }
  // Skipped lines must be reported as consumed too, or libcurl would abort the transfer.
  return size * count;
}

// Options of one request; the defaults make a plain GET. The tests use designated initializers,
// which must follow the order of declaration here: headers, range, head, timeout_ms.
struct Transfer {
  std::vector<std::string> headers;
  std::string range;
  bool head = false;
  long timeout_ms = 10000;
};

// Googletest builds a new fixture object for each test, so each test has its own service and work
// folder, and no releases, faults or records carry over.
class UpdateServiceTest : public ::testing::Test {
 protected:
  Reply Get(const std::string& path, const Transfer& transfer = {}) const {
    return GetFrom(service_, path, transfer);
  }
  static Reply GetFrom(const kx_test::UpdateService& service, const std::string& path,
                       const Transfer& transfer = {}) {
    return GetUrl(service.BaseUrl() + path, service.CaCert(), transfer);
  }
  // One blocking transfer on a handle of its own. It reports failure through the reply's code and
  // asserts nothing itself, so tests can expect failures and may call it from a second thread.
  static Reply GetUrl(const std::string& url, const std::filesystem::path& ca,
                      const Transfer& transfer = {}) {
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& header : transfer.headers)
      list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The test CA takes the place of the default trust bundle. Peer and host checks stay at
    // libcurl's defaults, which are on, so an HTTPS answer also proves that the service's
    // certificate chains to this CA.
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    // libcurl keeps the pointer and does not copy the list, so the list is freed after the
    // transfer. An empty list stays null, which adds no headers.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keep_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    // This limits the whole transfer, connecting included, so a fault that stalls on purpose has
    // to fit inside it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, transfer.timeout_ms);
    if (transfer.head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // libcurl adds the unit itself: "100-" is sent as "Range: bytes=100-".
    if (!transfer.range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, transfer.range.c_str());
    // Taken before the connection exists, so arrival times include connecting and the TLS
    // handshake. That can only lengthen them, which is why the tests check lower bounds.
    reply.start = Clock::now();
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reply.content_length);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
  }

  // The block as the service's documentation defines it, made here independently of the
  // launcher's own code.
  static std::vector<std::string> SignedHeaders(int64_t stamp_ms) {
    // The sign is the lower-case hex MD5 of the channel digit, the secret and the time stamp
    // joined without separators. The same stamp text must go into the header, since the service
    // computes the sign again from what it receives.
    const std::string stamp = std::to_string(stamp_ms);
    const std::string sign = oh::to_lower(
        oh::md5_hex(("3" + std::string(kx_build::kSignSecret) + stamp).c_str()).c_str());
    // The order matters to BadSignedHeaderBlocksGet401WithAReason, which replaces lines by index:
    // 0 reqChannel, 1 appId, 2 busiType, 3 timeStamp, 4 sign.
    return {"reqChannel:3", std::string("appId:") + kx_build::kAppId2,
            std::string("busiType:") + kx_build::kBusiType2, "timeStamp:" + stamp, "sign:" + sign};
  }
  // Wall-clock time, because the service compares the stamp with its own clock; steady_clock has
  // no fixed epoch and would not do.
  static int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  // ASSERT macros need a function that returns void, so a text that does not parse is recorded as
  // a failure and the test goes on with whatever value is left.
  static Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(kx_common::net::parse_json(text, value)) << text;
    return value;
  }

  // A fatal failure here keeps the test body from running, so a service that did not start shows
  // up once and not as a series of failed transfers.
  void SetUp() override { ASSERT_TRUE(service_.Running()); }

  kx_test::UpdateService service_;
  kx_test::TempDir work_;
};

TEST_F(UpdateServiceTest, VersionUpgradeAnswersTheChannelsCurrentRelease) {
  work_.Write("release/launcher.exe", "new launcher");
  ASSERT_TRUE(service_.Publish({.files = work_.path() / "release",
                                .version = 1142,
                                .channel = "official",
                                .content = "修复"}));

  const Reply reply =
      Get("rk-version/version/upgrade?channel=official", {.headers = SignedHeaders(NowMs())});
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 200);
  const Json::Value answer = ParseJson(reply.body);
  EXPECT_EQ(answer["code"].asInt(), 0);
  EXPECT_TRUE(answer["success"].asBool());
  EXPECT_EQ(answer["retData"]["version"].asInt(), 1142);
  EXPECT_EQ(answer["retData"]["isUpdate"].asInt(), 1);
  EXPECT_EQ(answer["retData"]["content"].asString(), "修复");
  // BaseUrl() ends with a slash, so paths are appended without one. The client gets a complete
  // address, and the next line fetches that same list to show that it leads somewhere.
  EXPECT_EQ(answer["retData"]["metaXml"].asString(), service_.BaseUrl() + "releases/1142/list.xml");
  EXPECT_EQ(Get("releases/1142/list.xml").status, 200);

  // A channel without a release has nothing to offer; the engine reads that as no update.
  const Json::Value other = ParseJson(
      Get("rk-version/version/upgrade?channel=other", {.headers = SignedHeaders(NowMs())}).body);
  EXPECT_TRUE(other["retData"].isNull());
  // The block is signed correctly, so the refusal is about the missing channel parameter: 400, not
  // 401.
  EXPECT_EQ(Get("rk-version/version/upgrade", {.headers = SignedHeaders(NowMs())}).status, 400);
}

TEST_F(UpdateServiceTest, RelativeListAddressIsAnsweredAsThisServicesUrl) {
  Json::Value current;
  current["version"] = 7;
  current["metaXml"] = "releases/7/list.xml";
  current["isUpdate"] = 0;
  // Sets the record by hand, with no files published for version 7. Just the answer is examined,
  // so the list itself need not exist.
  ASSERT_TRUE(service_.SetCurrent("official", current));
  const Json::Value answer = ParseJson(
      Get("rk-version/version/upgrade?channel=official", {.headers = SignedHeaders(NowMs())}).body);
  EXPECT_EQ(answer["retData"]["metaXml"].asString(), service_.BaseUrl() + "releases/7/list.xml");
  EXPECT_EQ(answer["retData"]["isUpdate"].asInt(), 0);
}

TEST_F(UpdateServiceTest, BadSignedHeaderBlocksGet401WithAReason) {
  // Gives the channel a current record, so that the upgrade request with a good block has
  // something to answer from.
  ASSERT_TRUE(service_.SetCurrent("official", Json::Value(Json::objectValue)));
  const int64_t now = NowMs();
  const std::vector<std::string> good = SignedHeaders(now);
  struct Case {
    const char* what;
    std::vector<std::string> headers;
    const char* reason;
  };
  // Copies the good block and changes one line, so each case built with it departs from a valid
  // block in a single place.
  auto replaced = [&](size_t index, const std::string& line) {
    std::vector<std::string> headers = good;
    headers[index] = line;
    return headers;
  };
  // "sign;" is libcurl's way to send a header with an empty value, and the service reports that as
  // missing. The stale and future blocks carry a sign that fits their stamp, so the clock check
  // alone can refuse them; they are 600,000 ms off. "12ab" no longer fits the sign either, yet the
  // number is what gets reported, so that check comes first.
  const Case cases[] = {
      {"no sign", replaced(4, "sign;"), "missing header sign"},
      {"sign of another time", replaced(4, SignedHeaders(now + 1)[4]), "sign does not match"},
      {"upper-case sign", replaced(4, oh::to_upper(good[4].c_str())), "sign does not match"},
      {"other appId", replaced(1, "appId:XX_PcClient_00000000"), "unknown appId"},
      {"other busiType", replaced(2, "busiType:XX_000000000000000"), "unknown busiType"},
      {"reqChannel 4", replaced(0, "reqChannel:4"), "reqChannel is 4"},
      {"stale time", SignedHeaders(now - 10 * 60 * 1000), "ms away from the server clock"},
      {"future time", SignedHeaders(now + 10 * 60 * 1000), "ms away from the server clock"},
      {"time not a number", replaced(3, "timeStamp:12ab"), "is not a number"},
  };
  for (const std::string path :
       {"rk-version/version/upgrade?channel=official",
        "rk-assist/channelPackageConf/getChannelPackageConf?packageName=x"}) {
    // The unchanged block has to pass first; otherwise the 401s below could come from something
    // other than the changed line.
    EXPECT_EQ(Get(path, {.headers = good}).status, 200) << path;
    for (const Case& c : cases) {
      const Reply reply = Get(path, {.headers = c.headers});
      EXPECT_EQ(reply.status, 401) << c.what << " " << path;
      const Json::Value answer = ParseJson(reply.body);
      EXPECT_FALSE(answer["success"].asBool()) << c.what;
      EXPECT_EQ(answer["code"].asInt(), 401) << c.what;
      // Compared as a substring because some reasons contain a measured value, such as the
      // milliseconds of clock difference.
      EXPECT_NE(answer["msg"].asString().find(c.reason), std::string::npos)
          << c.what << ": " << answer["msg"].asString();
      // The reason may explain a mismatch but must not give the secret away in the answer.
      EXPECT_EQ(answer["msg"].asString().find(kx_build::kSignSecret), std::string::npos);
    }
  }
}

TEST_F(UpdateServiceTest, LaunchersOwnHeaderBlockIsAcceptedAndRecorded) {
  ASSERT_TRUE(service_.SetCurrent("official", Json::Value(Json::objectValue)));
  ServiceConfig::Instance().LoadFrom("2", work_.wpath());
  const std::string block =
      ServiceConfig::Instance().BuildSignedHeaders("2") + "\r\nversion:1141\r\nplatform:1\r\n";
  std::vector<std::string> lines;
  // Splits the block at its CRLFs, since libcurl takes one header per list entry. Without a final
  // CRLF, `end` becomes the block's size and the step of 2 ends the loop. Empty lines, as two
  // CRLFs in a row would give, are dropped.
  for (size_t start = 0, end; start < block.size(); start = end + 2) {
    end = block.find("\r\n", start);
    if (end == std::string::npos) end = block.size();
    if (end > start) lines.push_back(block.substr(start, end - start));
  }
  service_.ClearRequests();
  EXPECT_EQ(Get("rk-version/version/upgrade?channel=official", {.headers = lines}).status, 200);

  const std::vector<Json::Value> recorded = service_.RequestsTo("/rk-version/version/upgrade");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["method"].asString(), "GET");
  EXPECT_EQ(recorded[0]["query"].asString(), "channel=official");
  const Json::Value& headers = recorded[0]["headers"];
  EXPECT_EQ(headers["reqChannel"].asString(), "3");
  EXPECT_EQ(headers["appId"].asString(), kx_build::kAppId2);
  EXPECT_EQ(headers["version"].asString(), "1141");
  EXPECT_EQ(headers["platform"].asString(), "1");
  // The value depends on the time, so just the length of an MD5 in hex is checked here; the 200
  // above already shows that the sign was accepted.
  EXPECT_EQ(headers["sign"].asString().size(), 32u);
  EXPECT_FALSE(headers.isMember("REMOTE_ADDR"));
}

TEST_F(UpdateServiceTest, ChannelPackageAnswerAndSkinPackages) {
  // md5_hex is given a C string further down, so these bytes must not contain a zero byte, or the
  // expected MD5 would cover just a part of them.
  const std::string skinex = "PK update skin bytes";
  const std::string skinun = "PK install skin bytes";
  Json::Value branding;
  branding["shortcutName"] = "塔文助手 渠道";
  branding["trayName"] = "托盘";
  branding["installUninstallBagMd5"] = "0123456789ABCDEF0123456789ABCDEF";  // kept as given
  ASSERT_TRUE(service_.SetChannelPackage("brand", branding, skinex, skinun));

  const Reply reply = Get("rk-assist/channelPackageConf/getChannelPackageConf?packageName=brand",
                          {.headers = SignedHeaders(NowMs())});
  ASSERT_EQ(reply.status, 200);
  const Json::Value answer = ParseJson(reply.body);
  ASSERT_TRUE(answer["success"].asBool());
  const Json::Value& data = answer["retData"];
  // Three members were given, so the service has added three more, updateBagPath and updateBagMd5
  // among them.
  EXPECT_EQ(data.getMemberNames().size(), 6u);
  EXPECT_EQ(data["shortcutName"].asString(), "塔文助手 渠道");
  EXPECT_EQ(data["trayName"].asString(), "托盘");
  EXPECT_EQ(data["updateBagPath"].asString(),
            service_.BaseUrl() + "channel_packages/brand/skinex.zip");
  EXPECT_EQ(data["updateBagMd5"].asString(), oh::to_lower(oh::md5_hex(skinex.c_str()).c_str()));
  EXPECT_EQ(data["installUninstallBagMd5"].asString(), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(Get("channel_packages/brand/skinex.zip").body, skinex);
  EXPECT_EQ(Get("channel_packages/brand/skinun.zip").body, skinun);

  // A missing package is the object store's error document, which the client recognises.
  const Reply missing = Get("channel_packages/brand/gone.zip");
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body.find("<Code>NoSuchKey</Code>"), std::string::npos);

  const Json::Value unknown =
      ParseJson(Get("rk-assist/channelPackageConf/getChannelPackageConf?packageName=nobody",
                    {.headers = SignedHeaders(NowMs())})
                    .body);
  // An unknown package is a successful answer with null data, not an error, just as for a channel
  // without a release.
  EXPECT_TRUE(unknown["success"].asBool());
  EXPECT_TRUE(unknown["retData"].isNull());
}

class FileServingTest : public UpdateServiceTest {
 protected:
  void SetUp() override {
    UpdateServiceTest::SetUp();
    // The letter at offset i is i % 26, so a slice from a slightly wrong offset differs from the
    // expected one: offset 100 holds 'w', offset 101 'x'.
    for (int i = 0; i < 1000; ++i) content_ += static_cast<char>('a' + i % 26);
    work_.Write("release/data/file.bin", content_);
    ASSERT_TRUE(service_.Publish({.files = work_.path() / "release", .version = 3}));
  }
  // No leading slash, because it is appended to BaseUrl(). Faults and recorded requests name paths
  // with the slash, hence the "/" put in front of it there.
  const char* kFile = "releases/3/files/data/file.bin";
  std::string content_;
};

TEST_F(FileServingTest, HeadAnnouncesTheLengthAndRangesGive206) {
  const Reply head = Get(kFile, {.head = true});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.content_length, 1000);
  EXPECT_TRUE(head.body.empty());

  const Reply whole = Get(kFile);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, content_);

  struct Case {
    const char* range;
    long status;
    std::string body;
    const char* content_range;
  };
  // The file's last byte is 999. "-5" means the last five bytes, 995 to 999; an end of 5000 is cut
  // to 999; a start of 1000 lies just past the end, so nothing can be served and the 416 names the
  // full size instead.
  const Case cases[] = {
      {"100-", 206, content_.substr(100), "bytes 100-999/1000"},
      {"10-19", 206, content_.substr(10, 10), "bytes 10-19/1000"},
      {"-5", 206, content_.substr(995), "bytes 995-999/1000"},
      {"990-5000", 206, content_.substr(990), "bytes 990-999/1000"},
      {"1000-", 416, "", "bytes */1000"},
  };
  for (const Case& c : cases) {
    const Reply reply = Get(kFile, {.range = c.range});
    EXPECT_EQ(reply.status, c.status) << c.range;
    EXPECT_EQ(reply.body, c.body) << c.range;
    // at() throws when the header is missing, which googletest reports as a failure of this test.
    EXPECT_EQ(reply.headers.at("content-range"), c.content_range) << c.range;
  }
  EXPECT_EQ(Get("releases/3/files/../../../ca/server.key").status, 404);
  EXPECT_EQ(Get("releases/3/files/missing.bin").status, 404);
}

TEST_F(FileServingTest, EachFaultChangesTheAnswer) {
  struct Case {
    const char* what;
    const char* fault;  // JSON, the path is added
    Transfer transfer;
    CURLcode code;
    long status;
    std::string body;
    // This byte begins a piece that comes at least this long after the start (a lower bound
    // holds on a busy machine too).
    size_t late_byte = 0;
    int64_t min_late_ms = 0;
  };
  const std::string text = "not the file";
  // In the drop case the headers announce 1000 bytes and 300 arrive, so the status is 200 while
  // libcurl reports a partial file. With the range ignored, the request for "100-" gets 200 and
  // all 1000 bytes, which a resuming client must not append to what it has.
  const Case cases[] = {
      {"status", R"({"status": 500})", {}, CURLE_OK, 500, "injected fault: status 500\n"},
      {"empty body", R"({"empty_body": true})", {}, CURLE_OK, 200, ""},
      {"wrong content", R"({"body": "not the file"})", {}, CURLE_OK, 200, text},
      {"ignore range", R"({"ignore_range": true})", {.range = "100-"}, CURLE_OK, 200, content_},
      {"drop", R"({"drop_after": 300})", {}, CURLE_PARTIAL_FILE, 200, content_.substr(0, 300)},
      {"stall before", R"({"stall_ms": 1500})", {}, CURLE_OK, 200, content_, 0, 1500},
      {"stall while sending",
       R"({"stall_ms": 1500, "stall_at": 200})",
       {},
       CURLE_OK,
       200,
       content_,
       200,
       1500},
      {"no such key", R"({"no_such_key": true})", {}, CURLE_OK, 404, ""},
      {"no content length", R"({"no_content_length": true})", {}, CURLE_OK, 200, content_},
      // A byte at a time, each after a pause: the tenth comes at least ten pauses after the start.
      {"drip", R"({"drip_ms": 100})", {.range = "0-9"}, CURLE_OK, 206, content_.substr(0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value fault = ParseJson(c.fault);
    fault["path"] = std::string("/") + kFile;
    Json::Value faults(Json::arrayValue);
    faults.append(fault);
    // Replaces the whole list, so the fault of the previous case is gone before this request.
    service_.SetFaults(faults);
    const Reply reply = Get(kFile, c.transfer);
    EXPECT_EQ(reply.code, c.code);
    EXPECT_EQ(reply.status, c.status);
    if (std::string(c.what) == "no such key") {
      EXPECT_NE(reply.body.find("<Code>NoSuchKey</Code>"), std::string::npos);
    } else {
      EXPECT_EQ(reply.body, c.body);
    }
    if (c.min_late_ms > 0) {
      // For the stall at byte 200 this needs a piece that starts exactly there: the first 200
      // bytes must be sent on before the pause.
      EXPECT_GE(reply.ArrivalMs(c.late_byte), c.min_late_ms);
    }
    if (std::string(c.what) == "drip") {
      // Measured from the start: a first byte that the client reads late, or two bytes read
      // together, would shorten the time between the first and the last piece.
      ASSERT_FALSE(reply.pieces.empty());
      EXPECT_GE(reply.pieces.rbegin()->second - reply.start, std::chrono::milliseconds(1000));
    }
    if (std::string(c.what) == "no content length") {
      // The fault is still set, so the HEAD answer leaves the length out as well.
      EXPECT_EQ(Get(kFile, {.head = true}).content_length, -1);
    }
  }
  service_.ClearFaults();
  EXPECT_EQ(Get(kFile).body, content_);
}

// A stall holds until the faults change: a test releases it once it has seen what it waited for.
TEST_F(FileServingTest, ChangedFaultsReleaseAStall) {
  // The stall of 600,000 ms is far longer than the transfer's limit of 60,000 ms, so a complete
  // body can arrive in time only if changing the faults ended the stall.
  for (const char* fault :
       {R"({"stall_ms": 600000})", R"({"stall_ms": 600000, "stall_at": 200})"}) {
    SCOPED_TRACE(fault);
    // Without this, the record of the previous round would let the releaser clear the fault before
    // the new request arrives.
    service_.ClearRequests();
    Json::Value stall = ParseJson(fault);
    stall["path"] = std::string("/") + kFile;
    service_.SetFault(stall);
    // Runs beside the blocking Get below. The jthread joins at the end of each round, so it cannot
    // clear the fault that the next round sets.
    std::jthread releaser([&] {
      // The request is recorded as it arrives, before its answer stalls.
      kx_test::WaitUntil([&] { return !service_.RequestsTo(std::string("/") + kFile).empty(); });
      service_.ClearFaults();
    });
    const Reply reply = Get(kFile, {.timeout_ms = 60000});
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.body, content_);
  }
}

TEST_F(FileServingTest, EndlessBodyGoesOnPastTheContent) {
  service_.SetFault(std::string("/") + kFile, "endless", true);
  const Reply reply = Get(kFile);
  EXPECT_EQ(reply.code, CURLE_WRITE_ERROR);  // cut by the test's own limit
  EXPECT_EQ(reply.content_length, -1);
  EXPECT_GT(reply.body.size(), content_.size());
  EXPECT_EQ(reply.body.substr(0, content_.size()), content_);
}

// The validators of a file and the If-Range rule a resuming client relies on.
TEST_F(FileServingTest, IfRangeServesTheRangeOnlyForTheCurrentFile) {
  const Reply head = Get(kFile, {.head = true});
  const std::string etag = head.headers.at("etag");
  const std::string modified = head.headers.at("last-modified");
  EXPECT_EQ(etag.front(), '"');
  EXPECT_TRUE(modified.ends_with(" GMT")) << modified;

  struct Case {
    std::string if_range;
    long status;
  };
  // Either validator of the current file brings the requested part. One that does not match turns
  // the answer into the whole file with 200, so a client never joins parts of two different files.
  const Case cases[] = {
      {etag, 206}, {modified, 206}, {"\"other\"", 200}, {"Mon, 01 Jan 2001 00:00:00 GMT", 200}};
  for (const Case& c : cases) {
    const Reply reply = Get(kFile, {.headers = {"If-Range: " + c.if_range}, .range = "100-"});
    EXPECT_EQ(reply.status, c.status) << c.if_range;
    EXPECT_EQ(reply.body, c.status == 206 ? content_.substr(100) : content_) << c.if_range;
  }

  // A new file under the same name, written a second later, has new validators; the old ones no
  // longer hold.
  const std::filesystem::path served = service_.Root() / "releases/3/files/data/file.bin";
  // The reversed content has the same 1000 bytes in length, so the size alone cannot give the
  // change away.
  work_.Write("new.bin", std::string(content_.rbegin(), content_.rend()));
  // Last-Modified counts whole seconds, so a file written within the same second could carry the
  // old date. Setting the time avoids having to sleep.
  std::filesystem::last_write_time(
      work_.path() / "new.bin", std::filesystem::last_write_time(served) + std::chrono::seconds(1));
  // The rename puts the finished file in place in one step, with its time already set.
  std::filesystem::rename(work_.path() / "new.bin", served);
  EXPECT_NE(Get(kFile, {.head = true}).headers.at("etag"), etag);
  EXPECT_EQ(Get(kFile, {.headers = {"If-Range: " + etag}, .range = "100-"}).status, 200);

  // Faults replace the validators, or send none.
  service_.SetFault(std::string("/") + kFile, "etag", "\"fixed\"");
  EXPECT_EQ(Get(kFile, {.head = true}).headers.at("etag"), "\"fixed\"");
  // If-Range is compared with the replaced ETag and not with the file's own, so the range is
  // granted.
  EXPECT_EQ(Get(kFile, {.headers = {"If-Range: \"fixed\""}, .range = "100-"}).status, 206);
  Json::Value none = ParseJson(R"([{"etag": "", "last_modified": ""}])");
  none[0]["path"] = std::string("/") + kFile;
  service_.SetFaults(none);
  const Reply bare = Get(kFile, {.head = true});
  // count() is used because at() would throw for the header that is meant to be absent.
  EXPECT_EQ(bare.headers.count("etag"), 0u);
  EXPECT_EQ(bare.headers.count("last-modified"), 0u);
}

TEST_F(FileServingTest, FaultsChooseByPathPrefixMethodAndCount) {
  Json::Value faults = ParseJson(R"([
      {"path": "/releases/3/*", "method": "GET", "times": 2, "status": 503},
      {"path": "/releases/3/files/data/file.bin", "method": "HEAD", "status": 404}])");
  service_.SetFaults(faults);
  EXPECT_EQ(Get(kFile, {.head = true}).status, 404);  // the HEAD fault, GET faults do not count
  EXPECT_EQ(Get(kFile).status, 503);
  // The list also falls under the prefix, so this request uses the second and last of the two
  // times.
  EXPECT_EQ(Get("releases/3/list.xml").status, 503);
  EXPECT_EQ(Get(kFile).status, 200);  // the first fault is used up
  // This fault has no "times", so it still applies after it has been used.
  EXPECT_EQ(Get(kFile, {.head = true}).status, 404);

  // A changed file starts counting afresh; one that does not parse injects nothing.
  faults[0]["times"] = 1;
  service_.SetFaults(faults);
  EXPECT_EQ(Get(kFile).status, 503);
  EXPECT_EQ(Get(kFile).status, 200);
  service_.SetFaults(Json::Value("not an array"));
  // The same HEAD was answered with 404 a moment ago; 200 shows that the old faults are dropped
  // and not kept when the new content is unusable.
  EXPECT_EQ(Get(kFile, {.head = true}).status, 200);
}

TEST_F(UpdateServiceTest, ApiFaultsApplyBeforeTheSignatureIsLookedAt) {
  service_.SetFaults(ParseJson(R"([{"path": "/rk-version/version/upgrade", "body": "<html>"}])"));
  const Reply reply = Get("rk-version/version/upgrade?channel=official");  // unsigned
  // The fault gives a body but no status, so the service's own 401 for the unsigned request stays
  // and its JSON is replaced.
  EXPECT_EQ(reply.status, 401);
  EXPECT_EQ(reply.body, "<html>");
}

TEST_F(UpdateServiceTest, DataCollectionIsAcceptedAndRecorded) {
  service_.ClearRequests();
  const Reply reply = Get("log.gif?project=Mirvo&data=eyJhIjoxfQ%3D%3D&ext=123");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers.at("content-type"), "image/gif");
  EXPECT_EQ(reply.body.substr(0, 6), "GIF89a");
  const std::vector<Json::Value> recorded = service_.RequestsTo("/log.gif");
  ASSERT_EQ(recorded.size(), 1u);
  // The query is recorded as it was sent: %3D%3D is not decoded to "==".
  EXPECT_EQ(recorded[0]["query"].asString(), "project=Mirvo&data=eyJhIjoxfQ%3D%3D&ext=123");
}

TEST_F(UpdateServiceTest, EveryRequestIsRecordedBeforeItIsAnswered) {
  service_.ClearRequests();
  // The replies are ignored: there is no such file, and the next request is unsigned. Both must be
  // recorded all the same, in the order they were made.
  Get("nothing/here", {.headers = {"X-Probe:1"}, .head = true});
  Get("rk-version/version/upgrade?channel=a%20b");
  const std::vector<Json::Value> recorded = service_.Requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0]["method"].asString(), "HEAD");
  EXPECT_EQ(recorded[0]["path"].asString(), "/nothing/here");
  EXPECT_EQ(recorded[0]["headers"]["X-Probe"].asString(), "1");
  EXPECT_EQ(recorded[1]["path"].asString(), "/rk-version/version/upgrade");
  EXPECT_EQ(recorded[1]["query"].asString(), "channel=a%20b");
  // Each Get has a connection of its own.
  EXPECT_GT(recorded[0]["client_port"].asInt(), 0);
  EXPECT_NE(recorded[0]["client_port"], recorded[1]["client_port"]);
}

// Only there to show that clients refuse clear text.
TEST_F(UpdateServiceTest, ClearTextSchemeServesTheSameWithoutTls) {
  kx_test::UpdateService plain(kx_test::UpdateService::Scheme::kHttp);
  ASSERT_TRUE(plain.Running());
  ASSERT_TRUE(plain.BaseUrl().starts_with("http://")) << plain.BaseUrl();
  // Nothing has been published to this second service, so the test makes sure that its root folder
  // exists.
  std::filesystem::create_directories(plain.Root());
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is requested.
  std::ofstream(plain.Root() / "a.txt") << "clear";
  const Reply reply = GetFrom(plain, "a.txt");
  EXPECT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.body, "clear");
  EXPECT_EQ(plain.RequestsTo("/a.txt").size(), 1u);
}

// A home line: answers that go out together share the rate, so two files of 100,000 bytes at
// 800 kbit/s take two seconds (less the first piece, which finds the line free).
TEST_F(UpdateServiceTest, RateLimitedLineIsSharedByAllAnswers) {
  namespace fs = std::filesystem;
  const fs::path dir = work_.path() / "limited";
  ASSERT_TRUE(kx_test::RunTool(
      {"/bin/sh", std::string(KX_BIN_DIR) + "/make_test_ca.sh", (dir / "ca").string()}, 30000));
  fs::create_directories(dir / "root");
  std::ofstream(dir / "root" / "a.bin", std::ios::binary) << std::string(100000, 'a');
  // Started directly because the test needs the --rate-limit option. The port is learned from the
  // port file, so that file has to appear before the address can be built.
  const int pid = kx_test::StartProgram(
      {std::string(KX_BIN_DIR) + "/update_service", "--port-file", (dir / "port").string(),
       "--cert", (dir / "ca" / "server.pem").string(), "--key",
       (dir / "ca" / "server.key").string(), "--root", (dir / "root").string(), "--rate-limit",
       "800k", "--parent-pid", std::to_string(getpid())});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(kx_test::WaitUntil([&] { return fs::exists(dir / "port"); }));
  int port = 0;
  std::ifstream(dir / "port") >> port;
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/a.bin";

  const auto start = std::chrono::steady_clock::now();
  Reply replies[2];
  // Each thread writes its own element, and join() comes before either is read. The two downloads
  // have to overlap, or the test would not show that they share the line.
  std::thread second([&] { replies[1] = GetUrl(url, dir / "ca" / "cacert.pem"); });
  replies[0] = GetUrl(url, dir / "ca" / "cacert.pem");
  second.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Stopped before the checks, so the program is gone whatever they find.
  kx_test::KillProgram(pid);
  for (const Reply& reply : replies) {
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.body, std::string(100000, 'a'));
  }
  // Both files make 1,600,000 bits, or 2 seconds at 800,000 bits a second; 200 ms are allowed for
  // the free first piece. If each answer had the full rate to itself, both would be done after
  // about one second and this would fail.
  EXPECT_GE(elapsed, std::chrono::milliseconds(1800));
}

// Support staff start it by hand: a wrong start says what is wrong.
TEST(UpdateServiceCommandLine, RefusesBadStartsWithAMessage) {
  kx_test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string missing = (dir.path() / "missing.pem").string();
  // The cases also fix which message wins. With certificate and root both missing, the root is
  // reported. A bad port, scheme or rate is reported although the required options are incomplete.
  // A rate of 0 is refused like a word.
  const Case cases[] = {
      {{"--root", dir.path().string()}, "--cert, --key and --root are required"},
      {{"--cert", missing, "--key", missing, "--root", dir.path().string()},
       "cannot load the certificate"},
      {{"--cert", missing, "--key", missing, "--root", missing}, "does not exist"},
      {{"--port", "70000"}, "--port takes a number"},
      {{"--bogus", "1"}, "unknown option --bogus"},
      {{"--scheme", "ftp", "--root", dir.path().string()}, "--scheme takes http or https"},
      {{"--rate-limit", "fast", "--root", dir.path().string()}, "--rate-limit takes bits"},
      {{"--rate-limit", "0", "--root", dir.path().string()}, "--rate-limit takes bits"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {std::string(KX_BIN_DIR) + "/update_service"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string output;
    // A refused start must end by itself with a positive exit code, so that a calling script
    // notices it too.
    EXPECT_GT(kx_test::RunCaptured(args, 10000, output), 0);
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
}

}  // namespace
