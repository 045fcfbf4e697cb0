// The decisions of a launcher start, end to end: the built launcher.exe in a temporary
// installation pointed at the local update service over HTTPS.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "host/profile.h"
#include "kx_build_settings.h"
#include "kx_common/other/other.h"
#include "support/test_install.h"
#include "support/update_service.h"
#include "support/wait.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
namespace oh = kx_common::other_helper;
using kx_test::TestInstall;
using kx_test::UpdateService;
using kx_test::WaitUntil;

constexpr char kChannel[] = "TavrinOwe";
constexpr char kCheckPath[] = "/rk-version/version/upgrade";

class RunFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    install_.Write("client_lifetime_ms", "2000");
    install_.Write("resources/channelconfig.cfg", "[channel]\r\nfrom=TavrinOwe\r\n");
    // What the launcher installs is its own files plus the client: a release of the same
    // version with the same files is current.
    fs::create_directories(release_.path() / "data");
    release_.Write("data/readme.txt", "release notes 1141\n");
    install_.Write("data/readme.txt", "release notes 1141\n");
  }

  void PublishUpdate(int is_update) {
    release_.Write("data/readme.txt", "release notes 1142\n");
    release_.Write("data/new_feature.dat", std::string(5000, 'x'));
    ASSERT_TRUE(service_.Publish({.files = release_.path(),
                                  .version = 1142,
                                  .channel = kChannel,
                                  .is_update = is_update,
                                  .content = "新版本说明"}));
  }

  struct ListEntry {
    std::string name;
    std::string content;  // served as custom/<name>
    int64_t size = -1;    // the listed size when it is not the content's
  };
  // Announces a formal update to 1142 with a list made here, served from the service's folder
  // "custom" with its files.
  void AnnounceList(const std::vector<ListEntry>& files, const std::vector<ListEntry>& packages) {
    const auto entries = [&](const std::vector<ListEntry>& list) {
      std::string xml;
      for (const ListEntry& e : list) {
        const fs::path file = service_.Root() / "custom" / e.name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << e.content;
        char md5[33] = {};
        oh::md5_buffer_hex(md5, reinterpret_cast<const unsigned char*>(e.content.data()),
                           e.content.size());
        const int64_t size = e.size >= 0 ? e.size : static_cast<int64_t>(e.content.size());
        xml += "<File><N>" + e.name + "</N><M>" + md5 + "</M><URL>" + service_.BaseUrl() +
               "custom/" + e.name + "</URL><L>" + std::to_string(size) + "</L></File>";
      }
      return xml;
    };
    const std::string list = "<UpdateList><Product basechannel=\"" + std::string(kChannel) + "\">" +
                             entries(files) + "</Product><ZipFiles>" + entries(packages) +
                             "</ZipFiles></UpdateList>";
    std::ofstream(service_.Root() / "custom" / "list.xml", std::ios::binary) << list;
    Json::Value current;
    current["version"] = 1142;
    current["metaXml"] = "custom/list.xml";
    current["isUpdate"] = 1;
    current["content"] = "notes";
    ASSERT_TRUE(service_.SetCurrent(kChannel, current));
  }
  size_t UpdaterRuns() const {
    const std::string log = install_.Log();
    size_t runs = 0;
    for (size_t at = 0; (at = log.find("SetUIMode[launch_mode=1]", at)) != std::string::npos;
         ++at) {
      ++runs;
    }
    return runs;
  }

  // The JSON the launcher handed to its updater copy, read back from the copy's own log.
  Json::Value RelaunchJson() const {
    std::string log = install_.Log();
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(R"(\[__update__\][^\n]*\] cmd = ([0-9A-F]+))"))) {
      return Json::Value();
    }
    std::string json = oh::decrypt_text(m[1].str(), kx_build::kCmdLineKey);
    Json::Value root;
    std::istringstream in(json);
    Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr);
    return root;
  }

  UpdateService service_;
  TestInstall install_{"", &service_};
  kx_test::TempDir release_;
};

TEST_F(RunFlow, CurrentInstallationStartsTheClientAndNothingElse) {
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; }));
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
  EXPECT_EQ(service_.RequestsTo(kCheckPath).size(), 1u);
  EXPECT_EQ(install_.Log().find("SetUIMode"), std::string::npos);
}

TEST_F(RunFlow, ClientIconIsTheEmbeddedOneWithoutChannelLogo) {
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  install_.Write("resources/TavrinAide.ico", "stale icon");
  install_.Write("resources/logo.png", "stale logo");
  EXPECT_EQ(install_.RunLauncher(), 0);
  std::string embedded = install_.Read("resources/TavrinAide.ico");
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/assets/launcher.ico", std::ios::binary);
  std::string asset((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(embedded, asset);
  EXPECT_FALSE(fs::exists(install_.Path("resources/logo.png")));
}

TEST_F(RunFlow, ChannelBrandingGivesTheClientItsIconAndLogo) {
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  const std::string skinex = release_.path().string() + "/skinex.zip";
  {
    kx_test::ZipWriter zip(skinex);
    zip.Add("logo.ico", "channel icon");
    zip.Add("images/logo.png", "channel logo");
  }
  Json::Value branding(Json::objectValue);
  branding["shortcutName"] = "塔文助手";
  branding["trayName"] = "塔文助手";
  ASSERT_TRUE(service_.SetChannelPackage(kChannel, branding, release_.Read("skinex.zip"), ""));
  fs::remove(skinex);
  EXPECT_EQ(install_.RunLauncher(), 0);
  EXPECT_EQ(install_.Read("res/logo.ico"), "channel icon");
  EXPECT_EQ(install_.Read("resources/TavrinAide.ico"), "channel icon");
  EXPECT_EQ(install_.Read("resources/images/logo.png"), "channel logo");
}

TEST_F(RunFlow, PublishedUpdateHandsOverToTheUpdaterCopy) {
  PublishUpdate(1);
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] {
    return install_.Log().find("[__update__]") != std::string::npos &&
           install_.Log().find("SetUIMode[launch_mode=1]") != std::string::npos;
  }));

  Json::Value handed = RelaunchJson();
  ASSERT_TRUE(handed.isObject());
  EXPECT_EQ(handed["update_type"].asInt(), 3);
  EXPECT_EQ(handed["update_content"].asString(), "新版本说明");
  EXPECT_EQ(handed["is_gray_update"].asInt(), 0);
  EXPECT_NE(handed["xml_url"].asString().find(service_.BaseUrl()), std::string::npos);
  EXPECT_EQ(handed.size(), 4u);
  // Without a display the updater copy updates on its own and starts the fresh launcher, which
  // starts the client once.
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; })) << install_.Log();
  EXPECT_EQ(install_.Read("data/readme.txt"), "release notes 1142\n");
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
  // The updater's worker wrote the installation state before the fresh launcher started, and no
  // write was cut short.
  const std::wstring config = oh::utf8_to_wide(install_.Path("Config/Config.ini"));
  EXPECT_EQ(host::profile::read_int(config, L"Install", L"flag", 0), 1);
  EXPECT_EQ(host::profile::read_string(config, L"AutoUpdate", L"GrayState", L"", 8), L"0");
  EXPECT_EQ(host::profile::read_string(config, L"AutoUpdate", L"GrayUpdate", L"", 8), L"0");
  // The fresh launcher found the installed list current: nothing of it is kept.
  EXPECT_EQ(host::profile::read_string(config, L"AutoUpdate", L"InstalledList", L"", 64), L"");
  std::vector<std::string> config_files;
  for (const auto& e : fs::directory_iterator(install_.Path("Config"))) {
    config_files.push_back(e.path().filename().string());
  }
  EXPECT_EQ(config_files, std::vector<std::string>{"Config.ini"});
  // The updater copy does no branding: the channel-package requests are the two launchers'.
  EXPECT_EQ(service_.RequestsTo("/rk-assist/channelPackageConf/getChannelPackageConf").size(), 2u);
}

// Without its updater copy the user still gets the installed client.
TEST_F(RunFlow, UpdaterCopyThatCannotStartStillStartsTheClient) {
  PublishUpdate(1);
  fs::create_directories(install_.Path("__update__.exe"));  // the copy cannot be made
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; })) << install_.Log();
  EXPECT_NE(install_.Log().find("RenameLaunch FAILED"), std::string::npos);
  EXPECT_EQ(install_.Read("data/readme.txt"), "release notes 1141\n");
}

// Two entries that name one file would make every run install one and find the other missing.
TEST_F(RunFlow, ListNamingAFileTwiceStartsTheClient) {
  AnnounceList({{"data/readme.txt", "release notes 1142\n"}, {"DATA/README.TXT", "other notes\n"}},
               {});
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; })) << install_.Log();
  EXPECT_NE(install_.Log().find("names one file twice: DATA/README.TXT"), std::string::npos)
      << install_.Log();
  EXPECT_NE(install_.Log().find("SetUIMode[launch_mode=0][update_type=8]"), std::string::npos);
  EXPECT_EQ(UpdaterRuns(), 0u);
  EXPECT_EQ(install_.Read("data/readme.txt"), "release notes 1141\n");
}

// A product package that does not bring the files its list names leaves work after every install:
// the launcher that the completed update starts does not hand over for that list again.
TEST_F(RunFlow, InstalledListThatStillLeavesWorkIsNotHandedOverAgain) {
  fs::remove(install_.Path("data/readme.txt"));  // no product file: the package is fetched
  std::string package;
  {
    const std::string zip = release_.path().string() + "/product.zip";
    kx_test::ZipWriter writer(zip);
    writer.Add("other.txt", "not what the list names");
    ASSERT_TRUE(writer.Close());
    package = release_.Read("product.zip");
  }
  AnnounceList({{"data/readme.txt", "release notes 1142\n"}}, {{"product.zip", package}});
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; })) << install_.Log();
  EXPECT_EQ(install_.Read("other.txt"), "not what the list names");
  EXPECT_NE(install_.Log().find("still leaves work: no new hand-over"), std::string::npos);
  // Once no launcher runs nothing more can start: one updater run, two checks, one client.
  ASSERT_TRUE(WaitUntil([&] { return install_.LaunchersEnded(); })) << install_.Log();
  EXPECT_EQ(UpdaterRuns(), 1u) << install_.Log();
  EXPECT_EQ(service_.RequestsTo(kCheckPath).size(), 2u);
  EXPECT_EQ(install_.ClientStarts().size(), 1u);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(install_.Path("__update__.exe")); }));
}

// An update larger than the free disk is not started: the client starts, nothing is staged.
TEST_F(RunFlow, UpdateLargerThanTheFreeDiskStartsTheClient) {
  constexpr int64_t kTiB = int64_t{1} << 40;  // the largest size a list entry may have
  const int64_t available = static_cast<int64_t>(fs::space(install_.Path("")).available);
  // A listed file that is installed: the single files are fetched, not the product package.
  std::vector<ListEntry> files = {{"data/readme.txt", "release notes 1142\n"}};
  for (int64_t i = 0; i <= available / kTiB; ++i) {
    files.push_back({"data/huge" + std::to_string(i) + ".pak", "never served whole", kTiB});
  }
  AnnounceList(files, {{"product.zip", "the whole product"}});
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; })) << install_.Log();
  EXPECT_NE(install_.Log().find("not enough disk space for the update"), std::string::npos)
      << install_.Log();
  EXPECT_EQ(UpdaterRuns(), 0u);
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
  EXPECT_TRUE(fs::is_empty(install_.Path("update")));
}

TEST_F(RunFlow, FormalUpdateWithInstallFlagAsksForReleaseNotesPage) {
  install_.Write("Config/Config.ini", "[Install]\r\nflag=1\r\n");
  PublishUpdate(1);
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return RelaunchJson().isObject(); }));
  EXPECT_EQ(RelaunchJson()["update_type"].asInt(), 1);
}

// Release notes far beyond a command line are cut, so the hand-over still starts the copy.
TEST_F(RunFlow, LongReleaseNotesStillReachTheUpdaterCopy) {
  release_.Write("data/readme.txt", "release notes 1142\n");
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1142, .channel = kChannel, .is_update = 1}));
  // Notes of this size reach the service's answer only through its file: no command line takes
  // them.
  Json::Value current;
  std::ifstream in(service_.Root() / "channels" / kChannel / "current.json");
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &current, nullptr));
  current["content"] = std::string(100000, 'n');
  ASSERT_TRUE(service_.SetCurrent(kChannel, current));
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] {
    return install_.Log().find("[__update__]") != std::string::npos &&
           install_.Log().find("SetUIMode[launch_mode=1][update_type=3]") != std::string::npos;
  })) << install_.Log().substr(0, 20000);
  EXPECT_EQ(install_.Log().find("RenameLaunch FAILED"), std::string::npos);
  EXPECT_NE(install_.Log().find("release notes cut to "), std::string::npos);
}

// Failures of the check are reported and the client is started anyway.
TEST_F(RunFlow, FailedChecksStillStartTheClient) {
  PublishUpdate(1);
  struct Case {
    const char* name;
    const char* path;
    const char* fault;
    Json::Value value;
    int type;
  };
  const Case cases[] = {
      {"check answer not JSON", kCheckPath, "body", "<html>busy</html>", 7},
      {"check answer nested deeper than the JSON reader goes", kCheckPath, "body",
       std::string(1001, '[') + std::string(1001, ']'), 7},
      {"list download fails", "/releases/*", "drop_after", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestInstall install("", &service_);
    install.Write("client_lifetime_ms", "2000");
    service_.SetFault(c.path, c.fault, c.value);
    EXPECT_EQ(install.RunLauncher(), 0);
    ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
    std::string expected = "SetUIMode[launch_mode=0][update_type=" + std::to_string(c.type) + "]";
    EXPECT_NE(install.Log().find(expected), std::string::npos) << install.Log();
    EXPECT_FALSE(fs::exists(install.Path("__update__.exe")));
  }
  service_.ClearFaults();
}

// The status code is not examined: only a transfer that fails twice is a failed check.
// The one start that waits out the retry pause of 3 s.
TEST_F(RunFlow, UnreachableServiceRetriesOnceThenStartsTheClient) {
  service_.SetFault(kCheckPath, "drop_after", 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(install_.RunLauncher(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; }));
  EXPECT_EQ(service_.RequestsTo(kCheckPath).size(), 2u) << install_.Log();
  EXPECT_NE(install_.Log().find("InitUpdate ERROR: "), std::string::npos);
  EXPECT_NE(install_.Log().find("SetUIMode[launch_mode=0][update_type=5]"), std::string::npos);
}

TEST_F(RunFlow, ClientThatCannotStartLeadsToTheLaunchFailedMode) {
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  fs::remove(install_.Path("TavrinAide.exe"));
  EXPECT_EQ(install_.RunLauncher(), 0);
  EXPECT_NE(install_.Log().find("launch core exe error"), std::string::npos);
  EXPECT_NE(install_.Log().find("SetUIMode[launch_mode=3][update_type=0]"), std::string::npos);
}

}  // namespace
