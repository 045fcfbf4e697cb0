#include "kx_common/curl/curl_downloader_new.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "kx_common/log/logger.h"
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
  ASSERT_EQ(downloader_.DownloadFile(url, Target(), &progress, &Progress::Record), 0);
  EXPECT_EQ(dir_.Read("staged.bin"), bytes);
  EXPECT_FALSE(fs::exists(PartPath()));
  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.back().total, 300000);
  EXPECT_EQ(progress.calls.back().received, 300000);
  EXPECT_DOUBLE_EQ(downloader_.GetDownloadFileLength(url), 300000.0);
  EXPECT_EQ(service_.RequestsTo("/big.bin")[0]["method"].asString(), "HEAD");
}

// An earlier try left n bytes: only the rest is asked for, and progress counts the n bytes too.
TEST_F(CurlDownloaderTest, ResumesFromTheExistingPartFile) {
  const std::string bytes = random_bytes(200000);
  const std::string url = Serve("big.bin", bytes);
  dir_.Write("staged.bin.part", bytes.substr(0, 50000));
  dir_.Write("staged.bin", "old version");
  Progress progress;
  ASSERT_EQ(downloader_.DownloadFile(url, Target(), &progress, &Progress::Record), 0);
  EXPECT_EQ(dir_.Read("staged.bin"), bytes);
  EXPECT_FALSE(fs::exists(PartPath()));

  const std::vector<Json::Value> requests = service_.RequestsTo("/big.bin");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["headers"]["Range"].asString(), "bytes=50000-");
  ASSERT_FALSE(progress.calls.empty());
  for (const Progress::Call& call : progress.calls) {
    EXPECT_EQ(call.total, 200000);
    EXPECT_GE(call.received, 50000);
  }
  EXPECT_EQ(progress.calls.back().received, 200000);
  EXPECT_NE(Log().find("resume_byte_ = 50000"), std::string::npos) << Log();
}

// A server that answers a resumed request with the whole file must not corrupt the result.
TEST_F(CurlDownloaderTest, ServerIgnoringTheRangeDoesNotCorruptTheFile) {
  const std::string bytes = random_bytes(100000);
  const std::string url = Serve("big.bin", bytes);
  Fault("/big.bin", GetFault("ignore_range", true));
  dir_.Write("staged.bin.part", bytes.substr(0, 1000));
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), CURLE_RANGE_ERROR);
  EXPECT_FALSE(fs::exists(TargetPath()));
}

TEST_F(CurlDownloaderTest, NoAnnouncedLengthFailsBeforeAnyData) {
  const std::string url = Serve("chunked.bin", random_bytes(1000));
  Json::Value fault;
  fault["no_content_length"] = true;
  Fault("/chunked.bin", fault);
  EXPECT_LT(downloader_.GetDownloadFileLength(url), 0.0);
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), -999);
  EXPECT_NE(Log().find("getDownloadFileLength error"), std::string::npos) << Log();
  for (const Json::Value& request : service_.RequestsTo("/chunked.bin")) {
    EXPECT_EQ(request["method"].asString(), "HEAD");
  }
  EXPECT_FALSE(fs::exists(PartPath()));
  EXPECT_FALSE(fs::exists(TargetPath()));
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
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), &progress, &Progress::Record), 0);
  EXPECT_TRUE(fs::exists(TargetPath()));
  EXPECT_EQ(fs::file_size(TargetPath()), 0u);
  EXPECT_TRUE(progress.calls.empty());
}

TEST_F(CurlDownloaderTest, UnreachableServerFailsSetUp) {
  EXPECT_EQ(downloader_.DownloadFile("https://127.0.0.1:1/x", Target(), nullptr, nullptr), -999);
  EXPECT_NE(Log().find("error:7:"), std::string::npos) << Log();
}

// The engine stops from its own thread while the worker's transfer waits on a stalled server.
TEST_F(CurlDownloaderTest, StopFromAnotherThreadEndsTheTransferPromptly) {
  const std::string bytes = random_bytes(100000);
  const std::string url = Serve("big.bin", bytes);
  Json::Value stall = GetFault("stall_at", 20000);
  stall["stall_ms"] = 60000;
  Fault("/big.bin", stall);

  Progress progress;
  std::jthread stopper([&] {
    while (progress.last_received < 20000)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    downloader_.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), &progress, &Progress::Record),
            CURLE_ABORTED_BY_CALLBACK);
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

TEST_F(CurlDownloaderTest, StalledTransferTimesOut) {
  const std::string url = Serve("big.bin", random_bytes(100000));
  Json::Value stall = GetFault("stall_at", 1000);
  stall["stall_ms"] = 60000;
  Fault("/big.bin", stall);
  downloader_.SetLowSpeedTime(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(downloader_.DownloadFile(url, Target(), nullptr, nullptr), CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(fs::file_size(PartPath()), 1000u);
}

}  // namespace
