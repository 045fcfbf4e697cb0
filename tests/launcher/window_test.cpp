// The updater's window as a user meets it: the built launcher.exe in a temporary installation,
// the local update service, a private X server, and the user's clicks and keys through xdotool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "kx_build_settings.h"
#include "support/artifacts.h"
#include "support/desktop_backdrop.h"
#include "support/png.h"
#include "support/run_program.h"
#include "support/test_install.h"
#include "support/update_service.h"
#include "support/url_opener.h"
#include "support/wait.h"
#include "support/x_desktop.h"
#include "tests/dui/channel_skin.h"

namespace {

namespace fs = std::filesystem;
using kx_test::TestInstall;
using kx_test::UpdateService;
using kx_test::WaitUntil;
using kx_test::XDesktop;

constexpr char kChannel[] = "TavrinOwe";
constexpr char kWindowClass[] = "TV_HELPER_WND";
constexpr char kReadme[] = "/releases/1142/files/data/readme.txt";

// The most a window page may cost at its peak, far below one decoded 12000 x 12000 image (550
// MiB). The launcher under test is built as this program is: under AddressSanitizer its shadow
// memory and quarantine add some 70 MiB (165 to 216 MiB seen on the pages below).
#ifdef __SANITIZE_ADDRESS__
constexpr int kPeakMemoryMiB = 300;
#else
constexpr int kPeakMemoryMiB = 150;
#endif

// Peak memory of a running process in MiB (0 when it cannot be read).
int PeakMemoryMiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoi(line.substr(6)) / 1024;
  }
  return 0;
}

// The output of an X tool, "" when it fails.
std::string Tool(const std::vector<std::string>& argv) {
  std::string output;
  return kx_test::RunTool(argv, 20000, &output) ? output : std::string();
}

// How many times text occurs in a log.
size_t Count(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// What the X server tells a window manager about the windows: made, shown, moved or resized
// (xev on the root window), recorded from construction on.
class WindowChanges {
 public:
  struct Change {
    std::string kind;  // "CreateNotify", "MapNotify" or "ConfigureNotify"
    int x = 0, y = 0, width = 0, height = 0;
  };

  explicit WindowChanges(const std::string& file) : file_(file) {
    pid_ = kx_test::StartProgram(
        {"/bin/sh", "-c", "exec stdbuf -oL xev -root -event substructure > \"$0\"", file});
  }
  ~WindowChanges() { kx_test::KillProgram(pid_); }

  // The changes of one window (its decimal id), in order.
  std::vector<Change> Of(const std::string& id) const {
    std::ifstream in(file_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char hex[32];
    std::snprintf(hex, sizeof(hex), "0x%lx", std::stoul(id));
    const std::regex event(
        "(CreateNotify|MapNotify|ConfigureNotify) event[^\n]*\n[^\n]*?window (0x[0-9a-f]+)"
        "(, \\((-?[0-9]+),(-?[0-9]+)\\), width ([0-9]+), height ([0-9]+))?");
    std::vector<Change> changes;
    for (std::sregex_iterator it(text.begin(), text.end(), event), end; it != end; ++it) {
      const std::smatch& m = *it;
      if (m[2] != hex) continue;
      Change change{m[1]};
      if (m[3].matched)
        change = Change{m[1], std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])};
      changes.push_back(change);
    }
    return changes;
  }

 private:
  std::string file_;
  int pid_ = 0;
};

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
  std::string artifacts_ = kx_test::test_artifacts("window");
};

TEST_F(WindowTest, WholeUpdateThroughTheWindowReplacesTheLauncher) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  install_.Write("Config/Config.ini", "[Install]\r\nflag=1\r\n");  // installed: single files
  PublishNext();
  service_.Stall(kReadme, 120000);  // until the test has seen the page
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
  EXPECT_TRUE(WaitUntil([&] { return install_.LaunchersEnded(); }));
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
  EXPECT_EQ(install_.ClientStarts().size(), 1u);
}

// A failed download shows the failure page at the window's full size, even from the small
// launching page; the user's retry finishes the update. The window is shown once, at its size,
// and each change of size is one change, centred: never a move and then a resize.
TEST_F(WindowTest, FailedDownloadOffersRetryThatFinishesTheUpdate) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  const WindowChanges changes(artifacts_ + "/failed_download_changes.txt");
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

  service_.Stall(kReadme, 120000);  // the launching page shows again until the test has seen it
  ASSERT_TRUE(desktop.Click(id, kRetryX, kRetryY));
  EXPECT_TRUE(WaitForPage(desktop, id, 1, 3, "launching_after_retry")) << install_.Log();
  service_.ClearFaults();
  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 30000)) << install_.Log();
  ExpectReleaseInstalled();
  EXPECT_TRUE(WaitUntil([&] { return install_.LaunchersEnded(); }));
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));

  const std::vector<WindowChanges::Change> seen = changes.Of(id);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].kind, "CreateNotify");
  EXPECT_EQ(seen[0].width, 240);
  EXPECT_EQ(seen[0].height, 260);
  int maps = 0, full = 0, small = 0;
  for (const WindowChanges::Change& c : seen) {
    if (c.kind == "MapNotify") ++maps;
    if (c.kind != "ConfigureNotify") continue;
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    const bool is_full =
        c.x == (1920 - 730) / 2 && c.y == (1080 - 500) / 2 && c.width == 730 && c.height == 500;
    const bool is_small =
        c.x == (1920 - 240) / 2 && c.y == (1080 - 260) / 2 && c.width == 240 && c.height == 260;
    EXPECT_TRUE(is_full || is_small);
    full += is_full;
    small += is_small;
  }
  EXPECT_EQ(maps, 1);
  EXPECT_GE(full, 1);
  EXPECT_GE(small, 2);  // shown, and back after the retry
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
  service_.Stall(kReadme, 60000);
  EXPECT_EQ(install_.RunLauncher(), 0);
  const std::string id = desktop.FindWindow(kWindowClass);
  ASSERT_FALSE(id.empty()) << install_.Log();
  ASSERT_TRUE(WaitForPage(desktop, id, 1, 0, "before_alt_f4"));

  ASSERT_TRUE(desktop.PressKeys(id, "alt+F4"));
  EXPECT_TRUE(WaitUntil([&] { return install_.LaunchersEnded(); }));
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

// Channel skin packages that cannot serve the window as they are: whatever the package holds,
// the window shows the embedded skin's launch-failed page (its layout, or the package's layout
// with the embedded images), and a huge image costs no memory.
TEST_F(WindowTest, HostileChannelSkinsEndOnTheEmbeddedSkinsPage) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  PublishCurrent();
  fs::remove(install_.Path("TavrinAide.exe"));
  const fs::path scratch = release_.path() / "skin.zip";
  const auto package = [&](const std::function<void(dui_test::ChannelSkin&)>& change) {
    dui_test::ChannelSkin skin = dui_test::ChannelSkin::Embedded();
    change(skin);
    return skin.ZipBytes(scratch);
  };
  const struct {
    const char* name;
    std::string package;
    bool refused;  // "skin config error!!": the embedded skin, layout and all
  } cases[] = {
      {"garbage", "PK\x03\x04 this is no zip at all", true},
      {"layout_only", package([](dui_test::ChannelSkin& s) { s.OnlyLayout(); }), false},
      {"missing_pages", package([](dui_test::ChannelSkin& s) {
         s.Edit("<!-- 1: update failed -->", "</TabLayout><TabLayout>");
       }),
       true},
      {"absurd_size", package([](dui_test::ChannelSkin& s) {
         s.Edit("size=\"730,500\"", "size=\"60000,60000\"");
       }),
       true},
      {"huge_image", package([](dui_test::ChannelSkin& s) {
         s.files["framework/launch_failed_bg.png"] = dui_test::grey_png(12000, 12000);
       }),
       false},
  };
  Json::Value branding(Json::objectValue);
  branding["shortcutName"] = "塔文助手";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service_.SetChannelPackage(kChannel, branding, c.package));
    const size_t log_from = install_.Log().size();
    const int pid = install_.Start("launcher.exe");
    const std::string id = desktop.FindWindow(kWindowClass);
    ASSERT_FALSE(id.empty()) << install_.Log().substr(log_from);
    EXPECT_TRUE(WaitForPage(desktop, id, 1, 2, std::string("hostile_skin_") + c.name))
        << install_.Log().substr(log_from);
    EXPECT_EQ(install_.Log().find("skin config error!!", log_from) != std::string::npos, c.refused);
    EXPECT_LT(PeakMemoryMiB(pid), kPeakMemoryMiB);
    ASSERT_TRUE(desktop.Click(id, kCloseX, kCloseY));
    ASSERT_TRUE(WaitUntil([&] { return !kx_test::ProgramRunning(pid); }));
  }
}

// The X server of the user's session ends while the update runs: the updater copy finishes the
// update without its window and the fresh launcher starts the client.
TEST_F(WindowTest, UpdateGoesOnWhenTheDisplayGoesAway) {
  std::optional<XDesktop> desktop(std::in_place, XDesktop::Options{});
  ASSERT_TRUE(desktop->Running());
  install_.Write("Config/Config.ini", "[Install]\r\nflag=1\r\n");
  PublishNext();
  service_.Stall(kReadme, 120000);  // until the display has gone
  EXPECT_EQ(install_.RunLauncher(), 0);
  const std::string id = desktop->FindWindow(kWindowClass);
  ASSERT_FALSE(id.empty()) << install_.Log();
  ASSERT_TRUE(WaitForPage(*desktop, id, 1, 0, "before_the_display_goes"));

  desktop.reset();
  service_.ClearFaults();
  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 30000)) << install_.Log();
  ExpectReleaseInstalled();
  EXPECT_TRUE(WaitUntil([&] { return install_.LaunchersEnded(); }));
  EXPECT_FALSE(fs::exists(install_.Path("__update__.exe")));
  EXPECT_NE(install_.Log().find("the display is gone"), std::string::npos);
}

// What a desktop shows of the window besides its pages: its own icon and name in the task bar,
// also for window managers that read the older properties, and rounded corners that show what
// lies behind them: with a compositor the window has an alpha channel (a 32-bit visual) that the
// compositor blends, without one it is cut to its drawing's outline.
class WindowDesktop : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowDesktop, SeesTheIconTheNameAndRoundedCorners) {
  XDesktop desktop({.compositor = GetParam()});
  ASSERT_TRUE(desktop.Running());
  const kx_test::WhiteBackdrop backdrop(desktop);
  ASSERT_TRUE(backdrop.Shown());
  int pid = 0;
  const std::string id = StartWithoutClient(desktop, 1, "launch_failed_desktop", pid);
  ASSERT_FALSE(id.empty());

  const std::string names = Tool({"xprop", "-id", id, "WM_NAME", "WM_ICON_NAME"});
  EXPECT_NE(names.find("WM_NAME(COMPOUND_TEXT) = "), std::string::npos) << names;
  EXPECT_NE(names.find("WM_ICON_NAME(COMPOUND_TEXT) = "), std::string::npos) << names;
  const std::string icons =
      Tool({"/bin/sh", "-c", "xprop -id \"$0\" _NET_WM_ICON | grep 'Icon ('", id});
  for (const char* size : {"16 x 16", "32 x 32", "48 x 48", "64 x 64", "128 x 128"})
    EXPECT_NE(icons.find(std::string("Icon (") + size + ")"), std::string::npos) << size;

  EXPECT_EQ(desktop.WindowGeometry(id).depth, GetParam() ? 32 : 24);
  kx_test::expect_corners_show_backdrop(desktop, id, artifacts_ + "/desktop_with_window.png");
}

INSTANTIATE_TEST_SUITE_P(Compositor, WindowDesktop, ::testing::Bool(),
                         kx_test::compositor_case_name);

// A desktop scaled by 2 at 120 DPI: whole logical pixels make the window one device pixel
// taller than the layout's 912 x 625; the drawing fills it to the last row.
TEST_F(WindowTest, ScaledDesktopAt120DpiDrawsToTheWindowsLastRow) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  // GTK reads the DPI from the X resources, divided by the scale.
  ASSERT_TRUE(kx_test::RunTool({"xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set",
                                "RESOURCE_MANAGER", "Xft.dpi: 60"},
                               20000));
  setenv("GDK_SCALE", "2", 1);
  PublishCurrent();
  fs::remove(install_.Path("TavrinAide.exe"));
  const int pid = install_.Start("launcher.exe");
  const std::string id = desktop.FindWindow(kWindowClass);
  unsetenv("GDK_SCALE");
  ASSERT_FALSE(id.empty()) << install_.Log();
  const std::string shot = artifacts_ + "/launch_failed_scaled_120.png";
  ASSERT_TRUE(WaitUntil([&] {
    if (!desktop.Screenshot(id, shot)) return false;
    const kx_test::Png png(shot);
    return png.ok() && png.width() == 912 && png.height() == 626 &&
           kx_test::is_brand(png.At(500, 485));  // "retry_launch" at 432..645 x 456..512
  })) << install_.Log();
  const kx_test::Png png(shot);
  for (int x : {100, 456, 800}) EXPECT_TRUE(kx_test::is_dark(png.At(x, 625))) << x;
  EXPECT_TRUE(kx_test::is_dark(png.At(456, 624)));
  kx_test::KillProgram(pid);
}

// Without a font for Chinese every text of the window would show boxes: the log says so once,
// and names the font package that mends it.
TEST_F(WindowTest, WithoutAChineseFontTheLogNamesTheMissingPackage) {
  XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  kx_test::TempDir fonts;
  fonts.Write("fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
              "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" +
                  (fonts.path() / "cache").string() + "</cachedir></fontconfig>\n");
  setenv("FONTCONFIG_FILE", (fonts.path() / "fonts.conf").c_str(), 1);
  int pid = 0;
  const std::string id = StartWithoutClient(desktop, 1, "launch_failed_without_chinese_font", pid);
  unsetenv("FONTCONFIG_FILE");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Count(install_.Log(), "no installed font covers Chinese text"), 1u);
  EXPECT_NE(install_.Log().find("fonts-wqy-microhei"), std::string::npos);
}

// Without a display nothing may wait for a click: the updater copy finishes the update on its
// own, and a start whose client cannot run logs and ends.
TEST_F(WindowTest, WithoutDisplayNothingWaitsForAClick) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  PublishNext();
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 30000)) << install_.Log();
  ExpectReleaseInstalled();
  EXPECT_TRUE(WaitUntil([&] { return install_.LaunchersEnded(); }));
  EXPECT_NE(install_.Log().find("update progress"), std::string::npos);

  fs::remove(install_.Path("TavrinAide.exe"));
  EXPECT_EQ(install_.RunLauncher({}, 20000), 0);
  EXPECT_NE(install_.Log().find("no window can be shown[launch_mode=3]"), std::string::npos);
}

}  // namespace
