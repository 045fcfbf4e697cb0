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
#include <thread>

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
  ASSERT_TRUE(service_.Publish({.files = release_.path(),
                                .version = 1142,
                                .channel = kChannel,
                                .is_update = 1,
                                .content = std::string(100000, 'n')}));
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
