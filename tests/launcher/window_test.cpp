// The updater's window as a user meets it: the built launcher.exe in a temporary installation,
// the local update service, a private X server, and the user's clicks and keys through xdotool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/process.h"
#include "kx_build_settings.h"
#include "support/png.h"
#include "support/run_program.h"
#include "support/test_install.h"
#include "support/update_service.h"
#include "support/url_opener.h"
#include "support/wait.h"
#include "support/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using kx_test::TestInstall;
using kx_test::UpdateService;
using kx_test::WaitUntil;
using kx_test::XDesktop;

constexpr char kChannel[] = "TavrinOwe";
constexpr char kWindowClass[] = "TV_HELPER_WND";
constexpr char kReadme[] = "/releases/1142/files/data/readme.txt";

// Button centres in layout pixels (the failure pages' panel starts at 30,30).
constexpr int kRetryX = 461, kRetryY = 367;              // "retry_btn"
constexpr int kRetryLaunchX = 461, kRetryLaunchY = 387;  // "retry_launch"
constexpr int kFeedbackX = 269, kFeedbackY = 387;        // "feedback_launch"
constexpr int kMinimiseX = 621, kMinimiseY = 65;         // "launch_failed_min_btn"
constexpr int kCloseX = 672, kCloseY = 65;               // "launch_failed_close_btn"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    install_.Write("client_lifetime_ms", "3000");
    install_.Write("resources/channelconfig.cfg", "[channel]\r\nfrom=TavrinOwe\r\n");
    // Release 1141 is what the installation has.
    release_.Write("data/readme.txt", "release notes 1141\n");
    install_.Write("data/readme.txt", "release notes 1141\n");
  }

  void PublishCurrent() {
    ASSERT_TRUE(service_.Publish(
        {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  }

  // Release 1142 changes a data file, adds one in a new folder and replaces launcher.exe itself
  // with the launcher of the next protocol version.
  void PublishNext() {
    release_.Write("data/readme.txt", "release notes 1142\n");
    release_.Write("data/new/feature.dat", std::string(20000, 'f'));
    fs::copy_file(fs::path(KX_BIN_DIR) / "launcher_next.exe", release_.path() / "launcher.exe",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(service_.Publish({.files = release_.path(),
                                  .version = 1142,
                                  .channel = kChannel,
                                  .is_update = 1,
                                  .content = "新版本说明：新增功能"}));
  }

  // A transfer that stops before its first byte and stays open, so the window can be seen, until
  // the faults change.
  void Stall(const char* path, int ms) {
    Json::Value fault;
    fault["path"] = path;
    fault["method"] = "GET";
    fault["stall_at"] = 0;
    fault["stall_ms"] = ms;
    service_.SetFault(fault);
  }

  // The page the window shows now, as seen on the X server.
  int ShownPage(const XDesktop& desktop, const std::string& id, int k, const std::string& name) {
    const std::string shot = artifacts_ + "/" + name + ".png";
    if (!desktop.Screenshot(id, shot)) return -1;
    return kx_test::shown_page(kx_test::Png(shot), k);
  }
  bool WaitForPage(const XDesktop& desktop, const std::string& id, int k, int page,
                   const std::string& name) {
    return WaitUntil([&] { return ShownPage(desktop, id, k, name) == page; });
  }

  // Starts the launcher of a current installation whose client is missing; the id of its window
  // once it shows the launch-failed page at k device pixels per layout pixel ("" when it does
  // not), with the launcher's process id in pid.
  std::string StartWithoutClient(const XDesktop& desktop, int k, const std::string& shot,
                                 int& pid) {
    PublishCurrent();
    fs::remove(install_.Path("TavrinAide.exe"));
    pid = install_.Start("launcher.exe");
    const std::string id = desktop.FindWindow(kWindowClass);
    if (id.empty() || !WaitForPage(desktop, id, k, 2, shot)) {
      ADD_FAILURE() << "no launch-failed window\n" << install_.Log();
      return {};
    }
    return id;
  }

  // Every file of the release is installed with the release's content.
  void ExpectReleaseInstalled() {
    for (const auto& entry : fs::recursive_directory_iterator(release_.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), release_.path()).string();
      EXPECT_TRUE(install_.Read(relative) == release_.Read(relative)) << relative;
    }
  }

  // No launcher and no updater copy runs any more.
  static bool LaunchersEnded() {
    std::vector<host::ProcessEntry> processes;
    host::process_snapshot(processes);
    for (const host::ProcessEntry& p : processes) {
      if (p.exe_name == L"launcher.exe" || p.exe_name == L"__update__.exe") return false;
    }
    return true;
  }

  // The client was started by the launcher of this protocol version.
  bool ClientStartedAt(int version) const {
    for (const std::vector<std::string>& argv : install_.ClientStarts()) {
      for (const std::string& arg : argv) {
        if (arg == "--version=" + std::to_string(version)) return true;
      }
    }
    return false;
  }

  UpdateService service_;
  TestInstall install_{"", &service_};
  kx_test::TempDir release_;
  std::string artifacts_ = [] {
    std::string dir = std::string(KX_BIN_DIR) + "/../test_artifacts/window";
    fs::create_directories(dir);
    return dir;
  }();
};

TEST_F(WindowTest, WholeUpdateThroughTheWindowReplacesTheLauncher) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  install_.Write("Config/Config.ini", "[Install]\r\nflag=1\r\n");  // installed: single files
  PublishNext();
  Stall(kReadme, 120000);  // until the test has seen the page
  EXPECT_EQ(install_.RunLauncher(), 0);

  const std::string id = desktop.FindWindow(kWindowClass);
  ASSERT_FALSE(id.empty()) << install_.Log();
  EXPECT_EQ(desktop.WindowTitle(id), "塔文助手");
  EXPECT_TRUE(WaitForPage(desktop, id, 1, 0, "update_in_progress"));
  const XDesktop::Geometry g = desktop.WindowGeometry(id);
  EXPECT_EQ(g.width, 730);
  EXPECT_EQ(g.height, 500);
  EXPECT_EQ(g.x, (1920 - 730) / 2);
  service_.ClearFaults();

  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 30000)) << install_.Log();
  ExpectReleaseInstalled();
  EXPECT_TRUE(WaitUntil(LaunchersEnded));
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
  EXPECT_EQ(install_.ClientStarts().size(), 1u);
}

// A failed download shows the failure page at the window's full size, even from the small
// launching page; the user's retry finishes the update.
TEST_F(WindowTest, FailedDownloadOffersRetryThatFinishesTheUpdate) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  PublishNext();
  service_.SetFault(kReadme, "drop_after", 0);
  EXPECT_EQ(install_.RunLauncher(), 0);

  const std::string id = desktop.FindWindow(kWindowClass);
  ASSERT_FALSE(id.empty()) << install_.Log();
  ASSERT_TRUE(WaitForPage(desktop, id, 1, 1, "update_failed")) << install_.Log();
  const XDesktop::Geometry g = desktop.WindowGeometry(id);
  EXPECT_EQ(g.width, 730);
  EXPECT_EQ(g.height, 500);
  EXPECT_TRUE(install_.NoClientStarted());

  service_.ClearFaults();
  ASSERT_TRUE(desktop.Click(id, kRetryX, kRetryY));
  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 30000)) << install_.Log();
  ExpectReleaseInstalled();
  EXPECT_TRUE(WaitUntil(LaunchersEnded));
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
}

TEST_F(WindowTest, LaunchFailedPageStartsTheClientOnRetry) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  const std::string client = install_.Read("TavrinAide.exe");
  int pid = 0;
  const std::string id = StartWithoutClient(desktop, 1, "launch_failed", pid);
  ASSERT_FALSE(id.empty());

  install_.Write("TavrinAide.exe", client);
  fs::permissions(install_.Path("TavrinAide.exe"), fs::perms::owner_all);
  ASSERT_TRUE(desktop.Click(id, kRetryLaunchX, kRetryLaunchY));
  EXPECT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return !kx_test::ProgramRunning(pid); }));
}

TEST_F(WindowTest, FeedbackOpensTheCustomerServicePageAndEnds) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  kx_test::UrlOpener opener;
  int pid = 0;
  const std::string id = StartWithoutClient(desktop, 1, "launch_failed_feedback", pid);
  ASSERT_FALSE(id.empty());

  ASSERT_TRUE(desktop.Click(id, kFeedbackX, kFeedbackY));
  EXPECT_TRUE(WaitUntil([&] { return !kx_test::ProgramRunning(pid); }));
  ASSERT_TRUE(WaitUntil([&] { return !opener.Opened().empty(); }));
  EXPECT_EQ(opener.Opened(), std::vector<std::string>{kx_build::kCustomerServiceUrl});
}

TEST_F(WindowTest, LaunchFailedPageMinimisesAndClosesByItsButtons) {
  XDesktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.Running());
  int pid = 0;
  const std::string id = StartWithoutClient(desktop, 1, "launch_failed_buttons", pid);
  ASSERT_FALSE(id.empty());

  ASSERT_TRUE(desktop.Click(id, kMinimiseX, kMinimiseY));
  EXPECT_TRUE(WaitUntil([&] { return !desktop.WindowShown(id); }));
  ASSERT_TRUE(desktop.Activate(id));  // the user brings it back
  ASSERT_TRUE(WaitUntil([&] { return desktop.WindowShown(id); }));
  ASSERT_TRUE(desktop.Click(id, kCloseX, kCloseY));
  EXPECT_TRUE(WaitUntil([&] { return !kx_test::ProgramRunning(pid); }));
  EXPECT_TRUE(install_.NoClientStarted());
}

// Alt+F4 is the desktop's close request: the quit routine ends the updater and removes its copy.
TEST_F(WindowTest, AltF4EndsTheUpdaterAndRemovesItsCopy) {
  XDesktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.Running());
  install_.Write("Config/Config.ini", "[Install]\r\nflag=1\r\n");
  PublishNext();
  Stall(kReadme, 60000);
  EXPECT_EQ(install_.RunLauncher(), 0);
  const std::string id = desktop.FindWindow(kWindowClass);
  ASSERT_FALSE(id.empty()) << install_.Log();
  ASSERT_TRUE(WaitForPage(desktop, id, 1, 0, "before_alt_f4"));

  ASSERT_TRUE(desktop.PressKeys(id, "alt+F4"));
  EXPECT_TRUE(WaitUntil(LaunchersEnded));
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
  EXPECT_TRUE(install_.NoClientStarted());
}

// On a desktop scaled by 2 the window is the layout at 192 DPI: twice its size, once.
TEST_F(WindowTest, ScaledDesktopShowsTheLayoutAtTwiceItsSize) {
  XDesktop desktop({.width = 2560, .height = 1440});
  ASSERT_TRUE(desktop.Running());
  setenv("GDK_SCALE", "2", 1);
  int pid = 0;
  const std::string id = StartWithoutClient(desktop, 2, "launch_failed_scaled", pid);
  ASSERT_FALSE(id.empty());
  const XDesktop::Geometry g = desktop.WindowGeometry(id);
  EXPECT_EQ(g.width, 1460);
  EXPECT_EQ(g.height, 1000);
  EXPECT_NE(install_.Log().find("max_dpi = 192"), std::string::npos);
  unsetenv("GDK_SCALE");
}

TEST_F(WindowTest, DamagedChannelSkinPackageFallsBackToTheEmbeddedSkin) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  Json::Value branding(Json::objectValue);
  branding["shortcutName"] = "塔文助手";
  ASSERT_TRUE(service_.SetChannelPackage(kChannel, branding, "PK\x03\x04 not really a zip"));
  int pid = 0;
  EXPECT_FALSE(StartWithoutClient(desktop, 1, "launch_failed_embedded_skin", pid).empty());
  EXPECT_NE(install_.Log().find("skin config error!!"), std::string::npos);
}

// Without a display nothing may wait for a click: the updater copy finishes the update on its
// own, and a start whose client cannot run logs and ends.
TEST_F(WindowTest, WithoutDisplayNothingWaitsForAClick) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  PublishNext();
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 30000)) << install_.Log();
  ExpectReleaseInstalled();
  EXPECT_TRUE(WaitUntil(LaunchersEnded));
  EXPECT_NE(install_.Log().find("update progress"), std::string::npos);

  fs::remove(install_.Path("TavrinAide.exe"));
  EXPECT_EQ(install_.RunLauncher({}, 20000), 0);
  EXPECT_NE(install_.Log().find("no window can be shown[launch_mode=3]"), std::string::npos);
}

}  // namespace
