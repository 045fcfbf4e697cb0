#include "kx_common/curl/curl_downloader_new.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"
#include "support/build_secrets.h"
#include "support/md5.h"
#include "support/temp_dir.h"
#include "support/transfer_test.h"

namespace {

namespace fs = std::filesystem;

std::string random_bytes(size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::wstring md5_upper(const std::string& bytes) {
  return kx_common::other_helper::utf8_to_wide(kx_test::Md5Upper(bytes));
}

// What the progress function saw, from the transfer's thread.
struct Progress {
  struct Call {
    int64_t total;
    int64_t received;
  };
  std::mutex lock;
  std::vector<Call> calls;
  std::atomic<int64_t> last_received = 0;

  static void Record(void* owner, int64_t total, int64_t received, int64_t speed) {
    auto* self = static_cast<Progress*>(owner);
    EXPECT_GE(speed, 0);
    const std::lock_guard guard(self->lock);
    self->calls.push_back({total, received});
    self->last_received = received;
  }
};

class CurlDownloaderTest : public kx_test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    logger_ = new Logger(L"dl", (dir_.path() / "log" / "dl_log").wstring());
    logger_->SetLevel(LOG_LEVEL_ALL);
    fs::create_directories(dir_.path() / "log");
    previous_logger_ = g_logger;
    g_logger = logger_;
  }
  void TearDown() override {
    g_logger = previous_logger_;
    delete logger_;
    kx_test::ExpectNoBuildSecret(Log(), "the downloader's log");
  }

  std::string Log() const {
    for (const auto& entry : fs::directory_iterator(dir_.path() / "log")) {
      return dir_.Read("log/" + entry.path().filename().string());
    }
    return {};
  }
  std::wstring Target() const { return (dir_.path() / "staged.bin").wstring(); }
  fs::path TargetPath() const { return dir_.path() / "staged.bin"; }
  fs::path PartPath() const { return dir_.path() / "staged.bin.part"; }
  // Makes these faults, an array, the only ones, all for the path.
  void Faults(const std::string& path, Json::Value faults) const {
    for (Json::Value& fault : faults) fault["path"] = path;
    service_.SetFaults(faults);
  }
  static Json::Value Parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
  }
  std::vector<Json::Value> Gets(const std::string& path) const {
    std::vector<Json::Value> gets;
    for (const Json::Value& r : service_.RequestsTo(path)) {
      if (r["method"].asString() == "GET") gets.push_back(r);
    }
    return gets;
  }
  static Json::Value GetFault(const char* name, const Json::Value& value) {
    Json::Value fault;
    fault["method"] = "GET";
    fault[name] = value;
    return fault;
  }

  kx_test::TempDir dir_;
  CurlDownloader downloader_;
  Logger* logger_ = nullptr;
  Logger* previous_logger_ = nullptr;
};

TEST_F(CurlDownloaderTest, WholeFileArrivesThroughThePartFile) {
  const std::string bytes = random_bytes(300000);
  const std::string url = Serve("big.bin", bytes);
  Progress progress;
  std::wstring md5;
  std::wstring sha256;
  ASSERT_EQ(
      downloader_.DownloadFile(url, Target(), &progress, &Progress::Record, -1, &md5, &sha256), 0);
  EXPECT_EQ(dir_.Read("staged.bin"), bytes);
  EXPECT_EQ(md5, md5_upper(bytes));
  EXPECT_EQ(sha256, kx_common::other_helper::utf8_to_wide(kx_test::Sha256Hex(bytes)));
  EXPECT_FALSE(fs::exists(PartPath()));
  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.back().total, 300000);
  EXPECT_EQ(progress.calls.back().received, 300000);
  // Nothing to resume: the GET's answer says the size, no HEAD goes before it.
  const std::vector<Json::Value> requests = service_.RequestsTo("/big.bin");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"].asString(), "GET");
  EXPECT_DOUBLE_EQ(downloader_.GetDownloadFileLength(url), 300000.0);
}

TEST_F(CurlDownloaderTest, NoAnnouncedLengthFailsBeforeAnyData) {
  const std::string url = Serve("chunked.bin", random_bytes(1000));
  Json::Value fault;
  fault["no_content_length"] = true;
  Fault("/chunked.bin", fault);
  EXPECT_LT(downloader_.GetDownloadFileLength(url), 0.0);
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), -999);
  EXPECT_NE(Log().find("getDownloadFileLength error"), std::string::npos) << Log();
  // The GET ends at its headers: nothing of its body is kept.
  EXPECT_EQ(Gets("/chunked.bin").size(), 1u);
  EXPECT_FALSE(fs::exists(PartPath()));
  EXPECT_FALSE(fs::exists(TargetPath()));
}

// A whole transfer whose part cannot take the file's name (a folder is there) is no success.
TEST_F(CurlDownloaderTest, PartThatCannotTakeItsNameFailsTheDownload) {
  const std::string url = Serve("file.bin", random_bytes(1000));
  fs::create_directories(TargetPath() / "inside");
  std::wstring md5 = L"left";
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr, -1, &md5), CURLE_WRITE_ERROR);
  EXPECT_EQ(md5, L"");
  EXPECT_TRUE(fs::is_directory(TargetPath() / "inside"));
  EXPECT_NE(Log().find("the finished part could not take its name"), std::string::npos) << Log();
}

TEST_F(CurlDownloaderTest, HttpErrorGives22AndKeepsThePartFile) {
  const std::string url = Serve("gone.bin", random_bytes(1000));
  Fault("/gone.bin", GetFault("status", 404));
  dir_.Write("staged.bin", "installed");
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), CURLE_HTTP_RETURNED_ERROR);
  EXPECT_EQ(dir_.Read("staged.bin"), "installed");
  EXPECT_TRUE(fs::exists(PartPath()));
  EXPECT_EQ(fs::file_size(PartPath()), 0u);
  EXPECT_NE(Log().find("HTTP error code:404"), std::string::npos) << Log();
  EXPECT_NE(Log().find("error:22:"), std::string::npos) << Log();
}

TEST_F(CurlDownloaderTest, EmptyFileIsAcceptedWithoutProgress) {
  const std::string url = Serve("empty.bin", "");
  Progress progress;
  std::wstring md5;
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), &progress, &Progress::Record, -1, &md5), 0);
  EXPECT_TRUE(fs::exists(TargetPath()));
  EXPECT_EQ(fs::file_size(TargetPath()), 0u);
  EXPECT_EQ(md5, md5_upper(""));
  EXPECT_TRUE(progress.calls.empty());
}

TEST_F(CurlDownloaderTest, UnreachableServerFailsSetUp) {
  EXPECT_EQ(downloader_.DownloadFile("https://127.0.0.1:1/x", Target(), nullptr, nullptr), -999);
  EXPECT_NE(Log().find("error:7:"), std::string::npos) << Log();
}

// A file comes only from the host its certificate names: a server with a certificate of a trusted
// CA for another host delivers nothing.
TEST_F(CurlDownloaderTest, ServerOfAnotherHostNameIsRefused) {
  kx_test::UpdateService misnamed(kx_test::UpdateService::Scheme::kHttpsOtherName);
  ASSERT_TRUE(misnamed.Running());
  ASSERT_TRUE(kx_test::TrustServiceBesideProgram(misnamed));
  std::filesystem::create_directories(misnamed.Root());
  std::ofstream(misnamed.Root() / "file.bin", std::ios::binary) << random_bytes(5000);
  EXPECT_EQ(downloader_.DownloadFile(misnamed.BaseUrl() + "file.bin", Target(), nullptr, nullptr),
            -999);
  EXPECT_NE(Log().find("error:60:"), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(TargetPath()));
  EXPECT_TRUE(misnamed.Requests().empty());
}

// The engine stops from its own thread while the worker's transfer waits on a stalled server.
TEST_F(CurlDownloaderTest, StopFromAnotherThreadEndsTheTransferPromptly) {
  const std::string bytes = random_bytes(100000);
  const std::string url = Serve("big.bin", bytes);
  Json::Value stall = GetFault("stall_at", 20000);
  stall["stall_ms"] = 60000;
  Fault("/big.bin", stall);

  Progress progress;
  // Asked to stop when the transfer ends first, so that a failure never leaves it waiting.
  std::jthread stopper([&](std::stop_token stop) {
    while (progress.last_received < 20000 && !stop.stop_requested())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!stop.stop_requested()) downloader_.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), &progress, &Progress::Record),
            CURLE_ABORTED_BY_CALLBACK);
  stopper.request_stop();
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(fs::file_size(PartPath()), 20000u);
  EXPECT_FALSE(fs::exists(TargetPath()));

  // A stop between two files holds for the next one too, until the engine clears it.
  service_.ClearFaults();
  service_.ClearRequests();
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_TRUE(service_.Requests().empty());
  downloader_.ClearStop();
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), 0);
  EXPECT_EQ(dir_.Read("staged.bin"), bytes);
}

// A server that keeps a transfer alive with a trickle must not hold the update: below the floor
// of 1 KiB/s for the window (60 s in the product, 2 s here) the transfer ends with 28.
TEST_F(CurlDownloaderTest, TransferBelowTheStallFloorTimesOut) {
  const struct {
    const char* what;
    const char* fault;
  } cases[] = {
      {"nothing flows", R"({"method": "GET", "stall_at": 1000, "stall_ms": 60000})"},
      {"a byte every 20 ms", R"({"method": "GET", "drip_ms": 20})"},
  };
  const std::string url = Serve("slow.bin", random_bytes(2000));
  downloader_.SetLowSpeedTime(2);
  for (const auto& c : cases) {
    Fault("/slow.bin", Parse(c.fault));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), CURLE_OPERATION_TIMEDOUT)
        << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.what;
    EXPECT_LT(fs::file_size(PartPath()), 2000u) << c.what;
    EXPECT_FALSE(fs::exists(TargetPath())) << c.what;
  }
}

// The list's size L bounds the file: a larger announced length is refused before any byte, and
// a body that goes on past L ends the transfer; the partial file never holds more than L.
TEST_F(CurlDownloaderTest, FileLargerThanTheExpectedSizeIsRefused) {
  const struct {
    const char* what;
    size_t served;
    const char* fault;  // for GETs
    int64_t max_size;
    bool leftover_part;  // a part without record: the size comes from a HEAD, then byte 0
    int result;
    size_t gets;
  } cases[] = {
      {"announced more", 100000, "{}", 10, false, CURLE_FILESIZE_EXCEEDED, 1},
      {"HEAD announces more", 100000, "{}", 10, true, CURLE_FILESIZE_EXCEEDED, 0},
      {"GET announces more", 10, R"({"body": "0123456789abcdef"})", 10, false,
       CURLE_FILESIZE_EXCEEDED, 1},
      {"endless body", 10, R"({"endless": true})", 10, true, CURLE_FILESIZE_EXCEEDED, 1},
      {"endless body, larger limit", 10, R"({"endless": true})", 300000, true,
       CURLE_FILESIZE_EXCEEDED, 1},
      // Without a size in its answer a whole-file GET ends at its headers.
      {"endless body, nothing to resume", 10, R"({"endless": true})", 300000, false, -999, 1},
      {"exactly the size", 10, "{}", 10, false, CURLE_OK, 1},
      {"smaller than the limit", 10, "{}", 11, false, CURLE_OK, 1},
  };
  for (const auto& c : cases) {
    const std::string bytes = random_bytes(c.served);
    const std::string url = Serve("sized.bin", bytes);
    Json::Value fault = Parse(c.fault);
    fault["method"] = "GET";
    Fault("/sized.bin", fault);
    service_.ClearRequests();
    fs::remove(PartPath());
    fs::remove(TargetPath());
    if (c.leftover_part) std::ofstream(PartPath(), std::ios::binary) << "abc";

    EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr, c.max_size), c.result)
        << c.what;
    EXPECT_EQ(Gets("/sized.bin").size(), c.gets) << c.what;
    if (c.result == CURLE_OK) {
      EXPECT_EQ(dir_.Read("staged.bin"), bytes) << c.what;
    } else {
      EXPECT_FALSE(fs::exists(TargetPath())) << c.what;
      if (fs::exists(PartPath())) {
        EXPECT_LE(static_cast<int64_t>(fs::file_size(PartPath())), c.max_size) << c.what;
      }
    }
  }
  EXPECT_NE(Log().find("error:63:"), std::string::npos) << Log();
}

// An error page longer than the file is an HTTP error like any other, whether the GET or the HEAD
// before a resume brings it.
TEST_F(CurlDownloaderTest, ErrorPageLongerThanTheFileIsAnHttpError) {
  const std::string page = "<html>" + std::string(5000, 'e') + "</html>";
  const struct {
    const char* what;
    const char* method;  // of the failing requests; "" for both
    bool leftover_part;
  } cases[] = {
      {"the GET fails", "GET", false},
      {"HEAD and GET fail", "", true},
  };
  for (const auto& c : cases) {
    const std::string url = Serve("sized.bin", random_bytes(10));
    Json::Value fault;
    fault["status"] = 500;
    fault["body"] = page;
    if (*c.method != '\0') fault["method"] = c.method;
    Fault("/sized.bin", fault);
    fs::remove(PartPath());
    if (c.leftover_part) std::ofstream(PartPath(), std::ios::binary) << "abc";
    const size_t log_start = Log().size();
    EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr, 10),
              CURLE_HTTP_RETURNED_ERROR)
        << c.what;
    const std::string log = Log().substr(log_start);
    EXPECT_NE(log.find("HTTP error code:500"), std::string::npos) << c.what << log;
    EXPECT_EQ(log.find("error:63:"), std::string::npos) << c.what << log;
    EXPECT_FALSE(fs::exists(TargetPath())) << c.what;
  }
}

// Clear text and local files are refused by the transfer itself, whatever hands it the URL.
TEST_F(CurlDownloaderTest, OnlyHttpsIsFetched) {
  kx_test::UpdateService plain(kx_test::UpdateService::Scheme::kHttp);
  ASSERT_TRUE(plain.Running());
  fs::create_directories(plain.Root());
  std::ofstream(plain.Root() / "a.bin") << "clear text";
  const fs::path local = dir_.Write("local.bin", "a local file");
  for (const std::string& url : {plain.BaseUrl() + "a.bin", "file://" + local.string()}) {
    // Reported as the refused protocol it is, not as a failed set-up.
    EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), CURLE_UNSUPPORTED_PROTOCOL)
        << url;
    EXPECT_LT(downloader_.GetDownloadFileLength(url), 0.0) << url;
    EXPECT_FALSE(fs::exists(TargetPath())) << url;
    EXPECT_FALSE(fs::exists(PartPath())) << url;
    EXPECT_NE(Log().find("only https is fetched, refused[" + url + "]"), std::string::npos)
        << Log();
  }
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_NE(Log().find("error:1:"), std::string::npos) << Log();
}

// The probe, the transfer and the next file go over one connection.
TEST_F(CurlDownloaderTest, RequestsOfOneThreadShareAConnection) {
  const std::string first = Serve("one.bin", random_bytes(1000));
  const std::string second = Serve("two.bin", random_bytes(2000));
  ASSERT_EQ(downloader_.DownloadFile(first, Target(), nullptr, nullptr), 0);
  ASSERT_EQ(downloader_.DownloadFile(second, (dir_.path() / "two.bin").wstring(), nullptr, nullptr),
            0);
  const std::vector<Json::Value> requests = service_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const Json::Value& request : requests) {
    EXPECT_EQ(request["client_port"], requests[0]["client_port"]) << request;
  }
}

// A request made from inside a transfer's progress function gets a handle of its own.
TEST_F(CurlDownloaderTest, RequestFromTheProgressFunctionDoesNotDisturbTheTransfer) {
  const std::string bytes = random_bytes(300000);
  const std::string url = Serve("big.bin", bytes);
  const std::string nested_url = Serve("small.bin", "small");
  struct Nested {
    CurlDownloader downloader;
    std::wstring path;
    std::string url;
    int result = -1;
  } nested{{}, (dir_.path() / "small.bin").wstring(), nested_url};
  const auto fetch_once = [](void* owner, int64_t, int64_t, int64_t) {
    auto* self = static_cast<Nested*>(owner);
    if (self->result == -1)
      self->result = self->downloader.DownloadFile(self->url, self->path, nullptr, nullptr);
  };
  ASSERT_EQ(downloader_.DownloadFile(url, Target(), &nested, fetch_once), 0);
  EXPECT_EQ(nested.result, 0);
  EXPECT_EQ(dir_.Read("small.bin"), "small");
  EXPECT_EQ(dir_.Read("staged.bin"), bytes);
}

// What an earlier, interrupted try left behind: continued only when the server still has the
// same version of the file and continues it; else the file comes again from byte 0, and the
// result is always the server's current file.
// A connection cut in the body: libcurl's Schannel code reports the missing TLS close as an error
// of the receive, before it could see that the body is short.
#ifdef _WIN32
constexpr CURLcode kCutOff = CURLE_RECV_ERROR;
#else
constexpr CURLcode kCutOff = CURLE_PARTIAL_FILE;
#endif

TEST_F(CurlDownloaderTest, PartFileIsResumedOnlyOntoTheSameVersion) {
  const std::string v1 = random_bytes(200000);
  const std::string v2 = random_bytes(200001).substr(1);  // same size, other bytes
  const std::string v1_etag = R"({"etag": "\"v1\""})";
  const std::string v1_dated = R"({"etag": "", "last_modified": "Tue, 01 Dec 2026 10:00:00 GMT"})";
  const struct {
    const char* what;
    std::string validators;           // served with v1 while the part is written
    bool hand_made_part;              // the part written by someone else, without a validator
    std::string served;               // the file when the part is resumed
    std::string faults;               // and the faults then
    std::vector<std::string> ranges;  // Range of each GET of the resuming call ("" none)
  } cases[] = {
      {"same version", v1_etag, false, v1, "[" + v1_etag + "]", {"bytes=50000-"}},
      {"same version, by date", v1_dated, false, v1, "[" + v1_dated + "]", {"bytes=50000-"}},
      {"another version", v1_etag, false, v2, "[]", {""}},
      {"changed after the probe",
       v1_etag,
       false,
       v2,
       R"([{"method": "HEAD", "etag": "\"v1\""}, {"etag": "\"v2\""}])",
       {"bytes=50000-", ""}},
      {"server ignores the range",
       v1_etag,
       false,
       v1,
       R"([{"method": "GET", "ignore_range": true, "etag": "\"v1\""}, {"etag": "\"v1\""}])",
       {"bytes=50000-", ""}},
      {"server answers 416",
       v1_etag,
       false,
       v2.substr(0, 40000),
       R"([{"method": "HEAD", "body": ")" + std::string(300000, 'x') +
           R"(", "etag": "\"v1\""}, {"etag": "\"v1\""}])",
       {"bytes=50000-", ""}},
      {"part as long as the file", v1_etag, false, v2.substr(0, 50000), "[" + v1_etag + "]", {""}},
      // libcurl takes a whole answer exactly as long as the part for "already complete".
      {"whole answer as long as the part",
       v1_etag,
       false,
       v2.substr(0, 50000),
       R"([{"method": "HEAD", "body": ")" + std::string(300000, 'x') +
           R"(", "etag": "\"v1\""}, {"ignore_range": true, "etag": "\"v1\""}])",
       {"bytes=50000-", ""}},
      {"part without a validator", v1_etag, true, v1, "[" + v1_etag + "]", {""}},
  };
  int row = 0;
  for (const auto& c : cases) {
    const fs::path folder = dir_.path() / ("row" + std::to_string(row++));
    fs::create_directories(folder);
    const std::wstring target = (folder / "file.bin").wstring();
    const std::string url = Serve("file.bin", v1);
    if (c.hand_made_part) {
      std::ofstream(folder / "file.bin.part", std::ios::binary) << v1.substr(0, 50000);
    } else {
      Json::Value cut = Parse(c.validators);
      cut["method"] = "GET";
      cut["drop_after"] = 50000;
      Json::Value faults(Json::arrayValue);
      faults.append(cut);
      faults.append(Parse(c.validators));
      Faults("/file.bin", faults);
      std::wstring md5 = L"left";
      ASSERT_EQ(downloader_.DownloadFile(url, target, nullptr, nullptr, -1, &md5), kCutOff)
          << c.what;
      EXPECT_EQ(md5, L"") << c.what;  // no digest for what did not arrive
    }
    ASSERT_EQ(fs::file_size(folder / "file.bin.part"), 50000u) << c.what;

    Serve("file.bin", c.served);
    Faults("/file.bin", Parse(c.faults));
    service_.ClearRequests();
    std::wstring md5;
    std::wstring sha256;
    EXPECT_EQ(downloader_.DownloadFile(url, target, nullptr, nullptr, -1, &md5, &sha256), 0)
        << c.what;
    std::ifstream in(folder / "file.bin", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got.size(), c.served.size()) << c.what;
    EXPECT_TRUE(got == c.served) << c.what;
    // A resumed file's digests cover the bytes of the part too.
    EXPECT_EQ(md5, md5_upper(c.served)) << c.what;
    EXPECT_EQ(sha256, kx_common::other_helper::utf8_to_wide(kx_test::Sha256Hex(c.served)))
        << c.what;

    const std::vector<Json::Value> gets = Gets("/file.bin");
    ASSERT_EQ(gets.size(), c.ranges.size()) << c.what;
    for (size_t i = 0; i < gets.size(); ++i) {
      EXPECT_EQ(gets[i]["headers"].get("Range", "").asString(), c.ranges[i]) << c.what << i;
    }
    if (!c.ranges[0].empty()) {
      EXPECT_FALSE(gets[0]["headers"].get("If-Range", "").asString().empty()) << c.what;
    }
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.what;
  }
}

// Collects fetched ranges into a copy of the file, and can refuse a range when it is whole.
struct RangeCollector : CurlDownloader::RangeSink {
  explicit RangeCollector(size_t size) : bytes(size, '\0') {}
  bool Write(size_t, uint64_t offset, const char* data, size_t size) override {
    bytes.replace(offset, size, data, size);
    written += size;
    return true;
  }
  bool Done(size_t range) override {
    done.push_back(range);
    return refuse_done != range;
  }
  std::string bytes;
  size_t written = 0;
  std::vector<size_t> done;
  size_t refuse_done = SIZE_MAX;
};

TEST_F(CurlDownloaderTest, RangesArriveAtTheirOffsetsFourAtATime) {
  const std::string bytes = random_bytes(1 << 20);
  const std::string url = Serve("ranges.bin", bytes);
  std::vector<CurlDownloader::ByteRange> ranges;
  for (uint64_t i = 0; i < 9; ++i) ranges.push_back({i * 100000 + i, 30000 + i});
  ranges.push_back({bytes.size() - 1, 1});  // the last byte
  RangeCollector sink(bytes.size());
  Progress progress;
  ASSERT_EQ(downloader_.FetchRanges(url, bytes.size(), ranges, sink, &progress, &Progress::Record),
            0);
  uint64_t total = 0;
  for (const auto& range : ranges) {
    EXPECT_EQ(sink.bytes.substr(range.offset, range.length),
              bytes.substr(range.offset, range.length));
    total += range.length;
  }
  EXPECT_EQ(sink.written, total);
  EXPECT_EQ(sink.done.size(), ranges.size());
  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.back().total, static_cast<int64_t>(total));
  EXPECT_EQ(progress.calls.back().received, static_cast<int64_t>(total));
  // One GET a range, over no more connections than requests in flight.
  const std::vector<Json::Value> gets = Gets("/ranges.bin");
  ASSERT_EQ(gets.size(), ranges.size());
  std::set<int> ports;
  for (const Json::Value& get : gets) {
    EXPECT_TRUE(get["headers"].get("Range", "").asString().starts_with("bytes=")) << get;
    ports.insert(get["client_port"].asInt());
  }
  EXPECT_LE(ports.size(), static_cast<size_t>(CurlDownloader::kRangesInFlight));
}

// Whatever is not the range asked ends the fetch; bytes of another answer are never taken.
TEST_F(CurlDownloaderTest, AnswersThatAreNotTheRangeAskedEndTheFetch) {
  const std::string bytes = random_bytes(200000);
  const std::string url = Serve("ranged.bin", bytes);
  const std::vector<CurlDownloader::ByteRange> ranges = {{1000, 5000}, {50000, 5000}};
  const struct {
    const char* what;
    const char* faults;
    uint64_t file_size;
    size_t refuse_done;
    int result;
  } cases[] = {
      {"the whole file with 200", R"([{"ignore_range": true}])", bytes.size(), SIZE_MAX,
       CURLE_RANGE_ERROR},
      {"a file of another size", "[]", bytes.size() + 1, SIZE_MAX, CURLE_RANGE_ERROR},
      {"an HTTP error", R"([{"status": 404}])", bytes.size(), SIZE_MAX, CURLE_HTTP_RETURNED_ERROR},
      {"a connection cut short", R"([{"drop_after": 100}])", bytes.size(), SIZE_MAX, kCutOff},
      {"a range the sink refuses", "[]", bytes.size(), 0, CURLE_WRITE_ERROR},
  };
  for (const auto& c : cases) {
    Faults("/ranged.bin", Parse(c.faults));
    RangeCollector sink(bytes.size());
    sink.refuse_done = c.refuse_done;
    EXPECT_EQ(downloader_.FetchRanges(url, c.file_size, ranges, sink, nullptr, nullptr), c.result)
        << c.what;
    if (c.result == CURLE_RANGE_ERROR) {
      EXPECT_EQ(sink.written, 0u) << c.what;
    }
  }
}

TEST_F(CurlDownloaderTest, StoppedDownloaderFetchesNoRanges) {
  const std::string url = Serve("stopped.bin", random_bytes(1000));
  RangeCollector sink(1000);
  downloader_.Stop();
  EXPECT_EQ(downloader_.FetchRanges(url, 1000, {{0, 10}}, sink, nullptr, nullptr),
            CURLE_ABORTED_BY_CALLBACK);
  EXPECT_TRUE(Gets("/stopped.bin").empty());
}

}  // namespace
