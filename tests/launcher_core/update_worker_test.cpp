// The download worker against the update service: a full update, reuse of staged files, the
// first failure ending the run, wrong content, a failed copy, a stopped and a killed transfer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "launcher_core/probe_install.h"
#include "launcher_core/test_engine.h"
#include "support/run_program.h"
#include "support/stale_temporary.h"
#include "support/wait.h"

namespace kx_test {
namespace {

namespace fs = std::filesystem;

constexpr char kChannel[] = "TavrinOwe";
const std::string kBig(3 << 20, 'B');  // long enough to be caught in transfer

class UpdateWorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<UpdateService>();
    ASSERT_TRUE(service_->Running());
    TempDir release;
    release.Write("bin/a.dll", "new a");
    release.Write("big.dat", kBig);
    release.Write("res/skin/c.png", "new c");
    ASSERT_TRUE(service_->Publish({.files = release.path(), .version = 1142, .channel = kChannel}));
    list_url_ = service_->BaseUrl() + "releases/1142/list.xml";
  }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    service_->ClearFaults();
    service_->ClearRequests();
  }

  // An installation that has the product at an older version: single files are updated.
  static void InstallOldProduct(const ProbeInstall& probe) {
    probe.Write("bin/a.dll", "old a");
    probe.Write("big.dat", "old big");
    probe.Write("res/skin/c.png", "old c");
  }
  // GETs of a file of the release ("files/NAME") or of its package ("product.zip").
  static std::vector<Json::Value> FileGets(const std::string& name) {
    std::vector<Json::Value> gets;
    for (const Json::Value& r : service_->RequestsTo("/releases/1142/" + name)) {
      if (r["method"].asString() == "GET") gets.push_back(r);
    }
    return gets;
  }
  static void Fault(Json::Value fault) { service_->SetFaults(OneElementArray(fault)); }
  // Updates to release 1143 with the installation's "data" folder on a 2 MiB file system, in a
  // mount namespace of the probe's own: `prepare` runs on it before, `report` after the update,
  // then its listing goes to "data_after.txt".
  static void UpdateOnSmallDisk(const ProbeInstall& probe, const std::string& prepare,
                                const std::string& report) {
    fs::create_directories(probe.Path("data"));
    const std::string script = "mount -t tmpfs -o size=2m tmpfs \"$1/data\" || exit 1; " + prepare +
                               "\"$1/launcher.exe\" update \"$2\"; " + report +
                               "ls -A \"$1/data\" > \"$1/data_after.txt\"";
    ASSERT_EQ(
        RunProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh",
                    probe.dir().path().string(), service_->BaseUrl() + "releases/1143/list.xml"},
                   180000),
        0);
  }
  // The big file's transfer stops after its first 100,000 bytes and stays open for two minutes.
  static void StallBigFile() {
    Json::Value fault;
    fault["path"] = "/releases/1142/files/big.dat";
    fault["method"] = "GET";
    fault["stall_at"] = 100000;
    fault["stall_ms"] = 120000;
    Fault(fault);
  }

  static std::unique_ptr<UpdateService> service_;
  static std::string list_url_;
};

std::unique_ptr<UpdateService> UpdateWorkerTest::service_;
std::string UpdateWorkerTest::list_url_;

TEST_F(UpdateWorkerTest, FreshInstallationGetsTheProductPackage) {
  ProbeInstall probe(*service_);
  const Json::Value result = probe.Run({"update", list_url_});
  ASSERT_TRUE(result["started"].asBool());
  const Json::Value& state = result["state"];
  ASSERT_EQ(state["end_code"].asInt(), 1003) << state;
  EXPECT_EQ(probe.dir().Read("bin/a.dll"), "new a");
  EXPECT_EQ(probe.dir().Read("big.dat"), kBig);
  EXPECT_EQ(probe.dir().Read("res/skin/c.png"), "new c");
  EXPECT_EQ(FileGets("product.zip").size(), 1u);
  EXPECT_TRUE(FileGets("files/big.dat").empty());

  // The first notification is the start; progress counts the package's bytes; the end follows.
  const Json::Value& notes = state["notifications"];
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes[0]["code"].asInt(), 1000);
  EXPECT_EQ(notes[0]["now"].asInt64(), 0);
  const int64_t package_size = fs::file_size(service_->Root() / "releases/1142/product.zip");
  EXPECT_EQ(notes[notes.size() - 2]["total"].asInt64(), package_size);
  EXPECT_EQ(notes[notes.size() - 2]["now"].asInt64(), package_size);
  EXPECT_EQ(notes[notes.size() - 1]["code"].asInt(), 1003);
  EXPECT_EQ(state["done_bytes"].asInt64(), package_size);
  EXPECT_EQ(state["total_bytes"].asInt64(), package_size);

  const std::string config = probe.dir().Read("config/config.ini");
  for (const char* line : {"[Install]", "flag=1", "GrayState=0", "GrayUpdate=0"}) {
    EXPECT_NE(config.find(line), std::string::npos) << line << " in " << config;
  }
}

// "\" in the installation's own folder name is no separator: single files and the package both
// land inside it, and nothing beside it.
TEST_F(UpdateWorkerTest, InstallationFolderWithABackslashIsUpdatedInPlace) {
  for (const bool old_product : {true, false}) {
    SCOPED_TRACE(old_product ? "single files" : "product package");
    ProbeInstall probe(*service_, "a\\b");
    if (old_product) InstallOldProduct(probe);
    const Json::Value state = probe.Run({"update", list_url_})["state"];
    ASSERT_EQ(state["end_code"].asInt(), 1003) << state;
    EXPECT_EQ(probe.Read("bin/a.dll"), "new a");
    EXPECT_EQ(probe.Read("big.dat"), kBig);
    EXPECT_EQ(probe.Read("res/skin/c.png"), "new c");
    EXPECT_NE(probe.Read("config/config.ini").find("GrayState=0"), std::string::npos);
    EXPECT_NE(probe.Log().find("download file success"), std::string::npos);
    EXPECT_FALSE(fs::exists(probe.dir().path() / "a"));
  }
}

// Install temporaries have short names, so long names install (83 Chinese characters, 249
// bytes: the staged download adds ".part"); and what a killed install left in the installation
// goes.
TEST_F(UpdateWorkerTest, LongNamesInstallAndKilledInstallsLeaveNothing) {
  std::string long_name;
  for (int i = 0; i < 83; ++i) long_name += "文";
  ASSERT_EQ(long_name.size(), 249u);
  TempDir release;
  release.Write("bin/a.dll", "new a");
  release.Write("data/" + long_name, "long named");
  ASSERT_TRUE(service_->Publish({.files = release.path(), .version = 1143, .channel = kChannel}));

  ProbeInstall probe(*service_);
  probe.Write("bin/a.dll", "old a");
  const std::vector<fs::path> stale = {WriteStaleTemporary(probe.Path("bin/a.dll")),
                                       WriteStaleTemporary(probe.Path("client.ini"))};
  for (const fs::path& file : stale) ASSERT_TRUE(fs::exists(file)) << file;
  const Json::Value state =
      probe.Run({"update", service_->BaseUrl() + "releases/1143/list.xml"})["state"];
  ASSERT_EQ(state["end_code"].asInt(), 1003) << state;
  EXPECT_EQ(probe.Read("data/" + long_name), "long named");
  EXPECT_EQ(probe.Read("bin/a.dll"), "new a");
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
}

TEST_F(UpdateWorkerTest, ChangedFilesOnlyAndStagedFilesAreReused) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  probe.dir().Write("update/big.dat", kBig);  // staged by an earlier run
  const Json::Value result = probe.Run({"update", list_url_});
  const Json::Value& state = result["state"];
  ASSERT_EQ(state["end_code"].asInt(), 1003) << state;
  EXPECT_TRUE(FileGets("files/big.dat").empty());
  EXPECT_EQ(FileGets("files/bin/a.dll").size(), 1u);
  EXPECT_TRUE(FileGets("product.zip").empty());
  EXPECT_EQ(probe.dir().Read("big.dat"), kBig);
  EXPECT_EQ(probe.dir().Read("bin/a.dll"), "new a");
  // The reused file's size is not counted as downloaded.
  EXPECT_EQ(state["done_bytes"].asInt64(), 10);
  EXPECT_EQ(state["total_bytes"].asInt64(), static_cast<int64_t>(10 + kBig.size()));
}

// The worker's probes and transfers go over one connection, file after file.
TEST_F(UpdateWorkerTest, FilesOfARunShareOneConnection) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  ASSERT_EQ(probe.Run({"update", list_url_})["state"]["end_code"].asInt(), 1003);
  std::vector<Json::Value> files;
  for (const Json::Value& r : service_->Requests()) {
    if (r["path"].asString().starts_with("/releases/1142/files/")) files.push_back(r);
  }
  ASSERT_EQ(files.size(), 3u);  // a GET for each of the three files: nothing to resume, no HEAD
  for (const Json::Value& r : files) EXPECT_EQ(r["client_port"], files[0]["client_port"]) << r;
}

TEST_F(UpdateWorkerTest, FirstFailedDownloadEndsTheRun) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  Json::Value fault;
  fault["path"] = "/releases/1142/files/*";
  fault["method"] = "GET";
  fault["status"] = 404;
  Fault(fault);
  const Json::Value state = probe.Run({"update", list_url_})["state"];
  EXPECT_EQ(state["end_code"].asInt(), 1001);
  EXPECT_EQ(state["error_desc"].asString(), "scene[1001]code[22]desc[]");
  size_t gets = 0;
  for (const Json::Value& r : service_->Requests()) {
    gets += r["method"].asString() == "GET" &&
            r["path"].asString().starts_with("/releases/1142/files/");
  }
  EXPECT_EQ(gets, 1u);
  EXPECT_EQ(probe.dir().Read("bin/a.dll"), "old a");
  EXPECT_EQ(probe.dir().Read("res/skin/c.png"), "old c");
  EXPECT_EQ(probe.dir().Read("config/config.ini").find("[Install]"), std::string::npos);
}

// A server that sends more than the list's size ends the run at that size; one that does not
// say the size ends it at the answer's headers.
TEST_F(UpdateWorkerTest, FileLargerThanTheListSaysEndsTheRun) {
  const struct {
    const char* what;
    const char* fault;
    const char* error_desc;
  } cases[] = {
      {"endless body", R"({"endless": true})", "scene[1001]code[-999]desc[]"},
      {"longer body", R"({"body": "longer than the list says"})", "scene[1001]code[63]desc[]"},
  };
  for (const auto& c : cases) {
    ProbeInstall probe(*service_);
    InstallOldProduct(probe);
    Json::Value fault;
    Json::Reader().parse(c.fault, fault);
    fault["path"] = "/releases/1142/files/bin/a.dll";
    fault["method"] = "GET";
    Fault(fault);
    const Json::Value state = probe.Run({"update", list_url_})["state"];
    EXPECT_EQ(state["end_code"].asInt(), 1001) << c.what;
    EXPECT_EQ(state["error_desc"].asString(), c.error_desc) << c.what;
    const std::string part = probe.Path("update/bin/a.dll.part");
    if (fs::exists(part)) {
      EXPECT_LE(fs::file_size(part), 5u) << c.what;  // the list's size of "new a"
    }
    EXPECT_EQ(probe.dir().Read("bin/a.dll"), "old a") << c.what;
  }
}

TEST_F(UpdateWorkerTest, WrongContentIsNotInstalled) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  Json::Value fault;
  fault["path"] = "/releases/1142/files/res/skin/c.png";
  fault["body"] = "bad c";  // the announced size holds, the bytes do not
  Fault(fault);
  const Json::Value state = probe.Run({"update", list_url_})["state"];
  EXPECT_EQ(state["end_code"].asInt(), 1001);
  EXPECT_EQ(state["error_desc"].asString(), "scene[1001]code[-998]desc[]");
  EXPECT_FALSE(fs::exists(probe.Path("update/res/skin/c.png")));
  EXPECT_EQ(probe.dir().Read("res/skin/c.png"), "old c");
  EXPECT_EQ(probe.dir().Read("bin/a.dll"), "old a");
}

TEST_F(UpdateWorkerTest, FailedCopyStopsTheInstallation) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  fs::remove(probe.Path("big.dat"));
  fs::create_directories(probe.Path("big.dat/in_the_way"));
  const Json::Value state = probe.Run({"update", list_url_})["state"];
  EXPECT_EQ(state["end_code"].asInt(), 1001);
  EXPECT_EQ(state["error_desc"].asString(), "scene[1001]code[5]desc[]");
  EXPECT_EQ(probe.dir().Read("config/config.ini").find("[Install]"), std::string::npos);
  // Entries before the failed one are in place, those after it are not.
  std::ifstream in(service_->Root() / "releases/1142/list.xml");
  const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t failed_at = list.find("big.dat");
  ASSERT_NE(failed_at, std::string::npos);
  const struct {
    const char* path;
    const char* leaf;
    const char* installed;
  } others[] = {{"bin/a.dll", "a.dll", "new a"}, {"res/skin/c.png", "c.png", "new c"}};
  for (const auto& other : others) {
    const bool before = list.find(other.leaf) < failed_at;
    EXPECT_EQ(probe.dir().Read(other.path) == other.installed, before) << other.path;
  }
}

// A package that does not fit on the disk fails the update like a failed copy, and leaves
// nothing of itself: 200 files of 20 KiB into a folder on a 2 MiB file system, mounted in a mount
// namespace of the probe's own.
TEST_F(UpdateWorkerTest, PackageThatDoesNotFitFailsTheUpdate) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir release;
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::string bytes(20 << 10, ' ');
    for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
    release.Write("data/f" + std::to_string(1000 + i) + ".bin", bytes);
  }
  ASSERT_TRUE(service_->Publish({.files = release.path(), .version = 1143, .channel = kChannel}));
  ProbeInstall probe(*service_);
  UpdateOnSmallDisk(probe, "", "");

  const Json::Value state = probe.Result()["state"];
  EXPECT_EQ(state["end_code"].asInt(), 1001) << state;
  EXPECT_EQ(state["error_desc"].asString(), "scene[1001]code[112]desc[]");
  EXPECT_EQ(probe.dir().Read("data_after.txt"), "");
  EXPECT_EQ(probe.dir().Read("config/config.ini").find("[Install]"), std::string::npos);
}

// Files installed together must not need more room than files installed one at a time: three
// files of 400 KiB replace three old ones on a 2 MiB file system, which holds the old files and
// two new ones at once but not three.
TEST_F(UpdateWorkerTest, FilesThatFitOneAtATimeInstallOnAFullDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir release;
  std::mt19937 random(11);
  std::string expected;
  for (int i = 1; i <= 3; ++i) {
    std::string bytes(400 << 10, ' ');
    for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
    release.Write("data/f" + std::to_string(i) + ".bin", bytes);
    expected += bytes;
  }
  ASSERT_TRUE(service_->Publish({.files = release.path(), .version = 1143, .channel = kChannel}));
  ProbeInstall probe(*service_);
  UpdateOnSmallDisk(
      probe, "for i in 1 2 3; do head -c 409600 /dev/zero > \"$1/data/f$i.bin\" || exit 1; done; ",
      "cat \"$1\"/data/f1.bin \"$1\"/data/f2.bin \"$1\"/data/f3.bin > \"$1/installed.bin\"; ");

  const Json::Value state = probe.Result()["state"];
  EXPECT_EQ(state["end_code"].asInt(), 1003) << state;
  EXPECT_TRUE(probe.dir().Read("installed.bin") == expected);
  EXPECT_EQ(probe.dir().Read("data_after.txt"), "f1.bin\nf2.bin\nf3.bin\n");
}

// An update larger than the free disk fails before any download: the disk is not filled first.
TEST_F(UpdateWorkerTest, UpdateLargerThanTheFreeDiskFailsBeforeDownloading) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  constexpr int64_t kTiB = int64_t{1} << 40;  // the largest size a list entry may have
  const int64_t available = static_cast<int64_t>(fs::space(probe.Path("")).available);
  // The product is installed: its package leaves the list, the single files stay.
  std::string list = "<U><ZipFiles><F><N>product.zip</N><M>AB</M><URL>" + service_->BaseUrl() +
                     "huge/product.zip</URL><L>5</L></F></ZipFiles><Product basechannel=\"" +
                     kChannel + "\"><F><N>bin\\a.dll</N><M>AB</M><URL>" + service_->BaseUrl() +
                     "huge/a.dll</URL><L>5</L></F>";
  for (int64_t i = 0; i <= available / kTiB; ++i) {
    list += "<F><N>huge" + std::to_string(i) + ".pak</N><M>AB</M><URL>" + service_->BaseUrl() +
            "huge/" + std::to_string(i) + "</URL><L>" + std::to_string(kTiB) + "</L></F>";
  }
  ASSERT_TRUE(std::ofstream(service_->Root() / "huge_list.xml") << list + "</Product></U>");
  const Json::Value state = probe.Run({"update", service_->BaseUrl() + "huge_list.xml"})["state"];
  EXPECT_EQ(state["end_code"].asInt(), 1001) << state;
  EXPECT_EQ(state["error_desc"].asString(), "scene[1001]code[112]desc[]");
  for (const Json::Value& r : service_->Requests()) {
    EXPECT_FALSE(r["path"].asString().starts_with("/huge/")) << r;
  }
  EXPECT_NE(probe.Log().find("not enough disk space for the update"), std::string::npos);
  EXPECT_EQ(probe.dir().Read("bin/a.dll"), "old a");
}

TEST_F(UpdateWorkerTest, ResetStopsARunningTransfer) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  StallBigFile();
  const Json::Value result = probe.Run({"stop", list_url_});
  ASSERT_TRUE(result["started"].asBool());
  // The stop ended the stalled transfer itself (42), not the transfer's own time-out (28) that
  // would come a minute later; and it is no failure and no completion.
  EXPECT_NE(probe.Log().find("error:42:"), std::string::npos) << probe.Log();
  EXPECT_EQ(probe.Log().find("error:28:"), std::string::npos) << probe.Log();
  for (const Json::Value& n : result["state"]["notifications"]) {
    EXPECT_EQ(n["code"].asInt(), 1000);
  }
  EXPECT_EQ(probe.dir().Read("big.dat"), "old big");
}

TEST_F(UpdateWorkerTest, KilledTransferStartsAgainFromTheFirstByte) {
  ProbeInstall probe(*service_);
  InstallOldProduct(probe);
  StallBigFile();
  const int pid = probe.Start({"update", list_url_});
  ASSERT_GT(pid, 0);
  const std::string part = probe.Path("update/big.dat.part");
  WaitUntil([&] { return fs::exists(part) && fs::file_size(part) > 0; }, 30000);
  ASSERT_TRUE(fs::exists(part) && fs::file_size(part) > 0);
  KillProgram(pid);
  EXPECT_EQ(probe.dir().Read("big.dat"), "old big");

  service_->ClearFaults();
  service_->ClearRequests();
  const Json::Value state = probe.Run({"update", list_url_})["state"];
  ASSERT_EQ(state["end_code"].asInt(), 1003) << state;
  const std::vector<Json::Value> gets = FileGets("files/big.dat");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_FALSE(gets[0]["headers"].isMember("Range")) << gets[0];
  EXPECT_EQ(probe.dir().Read("big.dat"), kBig);
  EXPECT_FALSE(fs::exists(part));
}

}  // namespace
}  // namespace kx_test
