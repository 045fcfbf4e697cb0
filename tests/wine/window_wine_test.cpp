// The Windows launcher's window under Wine, as a user meets it: the PE programs in a temporary
// installation, the local update service, a private X server that Wine shows its windows on, and
// the user's clicks and keys through xdotool. The window is found by its title: under Wine X sees
// the program's file name as the window's class.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/artifacts.h"
#include "support/desktop_backdrop.h"
#include "support/png.h"
#include "support/run_program.h"
#include "support/wait.h"
#include "support/x_desktop.h"
#include "wine/wine_launcher.h"

namespace {

namespace fs = std::filesystem;
using kx_test::WaitUntil;
using kx_test::XDesktop;

constexpr char kTitle[] = "塔文助手";
constexpr char kReadme[] = "/releases/1142/files/data/readme.txt";

// Button centres in layout pixels (the failure pages' panel starts at 30,30).
constexpr int kRetryX = 461, kRetryY = 367;              // "retry_btn"
constexpr int kRetryLaunchX = 461, kRetryLaunchY = 387;  // "retry_launch"
constexpr int kMinimiseX = 621, kMinimiseY = 65;         // "launch_failed_min_btn"
constexpr int kCaptionX = 200, kCaptionY = 45;           // the panel's top, no control there

std::string Tool(const std::vector<std::string>& argv) {
  std::string output;
  return kx_test::RunTool(argv, 20000, &output) ? output : std::string();
}

// An icon's images by their width, as ARGB rows from the top: what X's _NET_WM_ICON holds.
using IconImages = std::map<int, std::vector<uint32_t>>;

// The 32-bit bitmap images of an icon file (its PNG images are left out).
IconImages icon_file_images(const std::string& ico) {
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(ico.at(at + i))) << (8 * i);
    return v;
  };
  IconImages images;
  const int count = uint8_t(ico.at(4)) | uint8_t(ico.at(5)) << 8;
  for (int i = 0; i < count; ++i) {
    const size_t at = u32(6 + 16 * i + 12);
    if (u32(at) != 40 || (u32(at + 14) & 0xFFFF) != 32) continue;
    const int w = int(u32(at + 4));
    std::vector<uint32_t>& pixels = images[w];
    for (int y = w - 1; y >= 0; --y)  // bottom row first
      for (int x = 0; x < w; ++x) pixels.push_back(u32(at + 40 + 4 * (y * w + x)));
  }
  return images;
}

// The images of a window's _NET_WM_ICON.
IconImages window_icon_images(const std::string& id) {
  const std::string text =
      Tool({"xprop", "-id", id, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
  std::vector<uint32_t> values;
  const std::regex number("[0-9]+");
  const size_t from = text.find('=');
  if (from == std::string::npos) return {};
  for (std::sregex_iterator it(text.begin() + from, text.end(), number), end; it != end; ++it)
    values.push_back(uint32_t(std::stoul(it->str())));
  IconImages images;
  for (size_t i = 0; i + 2 <= values.size();) {
    const size_t w = values[i], h = values[i + 1];
    if (i + 2 + w * h > values.size()) break;
    images[int(w)].assign(values.begin() + i + 2, values.begin() + i + 2 + w * h);
    i += 2 + w * h;
  }
  return images;
}

class WineWindow : public kx_test::WineLauncher {
 protected:
  // Each test opens its desktop first: the prefix's desktop window lives on it.
  void SetUp() override {}
  void TearDown() override {
    WineLauncher::TearDown();
    unsetenv("KX_WINE_DISPLAY");
  }

  void Open(XDesktop::Options options = {}) {
    desktop_.emplace(options);
    ASSERT_TRUE(desktop_->Running());
    setenv("KX_WINE_DISPLAY", desktop_->Display().c_str(), 1);
    WineLauncher::SetUp();
  }

  // Release 1142 changes a data file, adds one in a new folder and replaces launcher.exe itself
  // with the launcher of the next protocol version.
  void PublishNext() {
    release_.Write("data/readme.txt", "release notes 1142\n");
    release_.Write("data/new/feature.dat", std::string(20000, 'f'));
    fs::copy_file(kx_test::kWindowsBin / "launcher_next.exe", release_.path() / "launcher.exe",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(service_.Publish({.files = release_.path(),
                                  .version = 1142,
                                  .channel = kx_test::kWineChannel,
                                  .is_update = 1,
                                  .content = "新版本说明：新增功能"}));
  }
  void PublishCurrent() {
    ASSERT_TRUE(service_.Publish({.files = release_.path(),
                                  .version = 1141,
                                  .channel = kx_test::kWineChannel,
                                  .is_update = 0}));
  }

  // The page the window shows now, as the X server has it. Wine may make a window's X window anew
  // (a layered window's first picture can bring a visual with alpha): id follows the window by its
  // title, and a window gone between the look-up and the picture is only not seen yet.
  int ShownPage(std::string& id, int k, const std::string& name) {
    id = desktop_->FindWindowTitled(kTitle, 5000);
    const std::string shot = artifacts_ + "/" + name + ".png";
    std::string output;
    if (id.empty() || kx_test::RunCaptured({std::string(KX_BIN_DIR) + "/window_shot", id, shot},
                                           20000, output) != 0)
      return -1;
    return kx_test::shown_page(kx_test::Png(shot), k);
  }
  bool WaitForPage(std::string& id, int k, int page, const std::string& name) {
    return WaitUntil([&] { return ShownPage(id, k, name) == page; }, 30000);
  }

  bool ClientStartedAt(int version) const {
    for (const Json::Value& argv : ClientStarts()) {
      if (argv.size() > 2 && argv[2].asString() == "--version=" + std::to_string(version))
        return true;
    }
    return false;
  }

  void ExpectReleaseInstalled() const {
    for (const auto& entry : fs::recursive_directory_iterator(release_.path())) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), release_.path());
      EXPECT_TRUE(kx_test::read_bytes(install_ / relative) ==
                  kx_test::read_bytes(release_.path() / relative))
          << relative;
    }
  }

  // The launcher of a current installation whose client is missing: its window's id once it
  // shows the launch-failed page at k device pixels per layout pixel ("" when it does not).
  std::string StartWithoutClient(int k, const std::string& shot) {
    PublishCurrent();
    fs::remove(install_ / "TavrinAide.exe");
    EXPECT_EQ(Start("launcher.exe"), 0);
    std::string id = desktop_->FindWindowTitled(kTitle, 60000);
    if (id.empty() || !WaitForPage(id, k, 2, shot)) {
      ADD_FAILURE() << "no launch-failed window\n" << Log();
      return {};
    }
    return id;
  }

  // Starts a program of the installation under Wine without waiting for it.
  int Start(const std::string& program) {
    return Prefix({"run", "start", "/unix", (install_ / program).string()}, 60000);
  }

  std::optional<XDesktop> desktop_;
  std::string artifacts_ = kx_test::test_artifacts("wine_window");
};

TEST_F(WineWindow, WholeUpdateThroughTheWindowReplacesTheLauncher) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Write("Config/Config.ini", "[Install]\r\nflag=1\r\n");  // installed: single files
  PublishNext();
  service_.Stall(kReadme, 120000);  // until the test has seen the page
  EXPECT_EQ(Run("launcher.exe"), 0);

  std::string id = desktop_->FindWindowTitled(kTitle, 60000);
  ASSERT_FALSE(id.empty()) << Log();
  EXPECT_TRUE(WaitForPage(id, 1, 0, "update_in_progress")) << Log();
  const XDesktop::Geometry g = desktop_->WindowGeometry(id);
  EXPECT_EQ(g.width, 730);
  EXPECT_EQ(g.height, 500);
  EXPECT_EQ(g.x, (1920 - 730) / 2);
  service_.ClearFaults();

  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 60000)) << Log();
  ExpectReleaseInstalled();
  EXPECT_EQ(kx_test::read_bytes(install_ / "launcher.exe"),
            kx_test::read_bytes(kx_test::kWindowsBin / "launcher_next.exe"));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(install_ / "__update__.exe"); })) << Log();
  EXPECT_EQ(ClientStarts().size(), 1u);
}

// A failed download shows the failure page; the user's click on retry finishes the update.
TEST_F(WineWindow, FailedDownloadOffersRetryThatFinishesTheUpdate) {
  ASSERT_NO_FATAL_FAILURE(Open());
  PublishNext();
  service_.SetFault(kReadme, "drop_after", 0);
  EXPECT_EQ(Run("launcher.exe"), 0);

  std::string id = desktop_->FindWindowTitled(kTitle, 60000);
  ASSERT_FALSE(id.empty()) << Log();
  ASSERT_TRUE(WaitForPage(id, 1, 1, "update_failed")) << Log();
  EXPECT_TRUE(ClientStarts().empty());

  service_.Stall(kReadme, 120000);  // the launching page shows again until the test has seen it
  ASSERT_TRUE(desktop_->Click(id, kRetryX, kRetryY));
  EXPECT_TRUE(WaitForPage(id, 1, 3, "launching_after_retry")) << Log();
  service_.ClearFaults();
  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 60000)) << Log();
  ExpectReleaseInstalled();
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(install_ / "__update__.exe"); })) << Log();
}

TEST_F(WineWindow, LaunchFailedPageStartsTheClientOnRetry) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string client = kx_test::read_bytes(install_ / "TavrinAide.exe");
  const std::string id = StartWithoutClient(1, "launch_failed");
  ASSERT_FALSE(id.empty());

  Write("TavrinAide.exe", client);
  ASSERT_TRUE(desktop_->Click(id, kRetryLaunchX, kRetryLaunchY));
  EXPECT_TRUE(WaitUntil([&] { return ClientStarts().size() == 1; }, 30000)) << Log();
  EXPECT_TRUE(WaitUntil([&] { return !desktop_->WindowShown(id); }));
}

// Alt+F4 is the desktop's close request: the quit routine ends the updater and removes its copy.
TEST_F(WineWindow, AltF4EndsTheUpdaterAndRemovesItsCopy) {
  ASSERT_NO_FATAL_FAILURE(Open({.window_manager = true}));
  Write("Config/Config.ini", "[Install]\r\nflag=1\r\n");
  PublishNext();
  service_.Stall(kReadme, 60000);
  EXPECT_EQ(Run("launcher.exe"), 0);
  std::string id = desktop_->FindWindowTitled(kTitle, 60000);
  ASSERT_FALSE(id.empty()) << Log();
  ASSERT_TRUE(WaitForPage(id, 1, 0, "before_alt_f4")) << Log();

  ASSERT_TRUE(desktop_->PressKeys(id, "alt+F4"));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(install_ / "__update__.exe"); }, 30000)) << Log();
  EXPECT_FALSE(desktop_->WindowShown(id));
  EXPECT_TRUE(ClientStarts().empty());
}

// What a desktop shows of the window besides its pages: the product's icon (not Wine's) in the
// sizes of the title bar and the task bar, and rounded corners that show what lies behind them.
// Wine gives a layered window a visual with alpha and a shape cut from its transparent pixels: the
// corners show through with a compositor and without one.
class WineWindowDesktop : public WineWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(WineWindowDesktop, SeesTheProductsIconAndRoundedCorners) {
  ASSERT_NO_FATAL_FAILURE(Open({.compositor = GetParam()}));
  const kx_test::WhiteBackdrop backdrop(*desktop_);
  ASSERT_TRUE(backdrop.Shown());
  const std::string id = StartWithoutClient(1, "launch_failed_desktop");
  ASSERT_FALSE(id.empty());

  const IconImages product =
      icon_file_images(kx_test::read_bytes(fs::path(KX_SOURCE_DIR) / "assets/launcher.ico"));
  const IconImages shown = window_icon_images(id);
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(product.count(size), 1u);
    if (shown.count(size) != 1) {
      ADD_FAILURE() << "the window's icon has no image of this size";
      continue;
    }
    EXPECT_TRUE(shown.at(size) == product.at(size)) << "the window's icon is not the product's";
  }

  kx_test::expect_corners_show_backdrop(*desktop_, id, artifacts_ + "/desktop_with_window.png");
}

INSTANTIATE_TEST_SUITE_P(Compositor, WineWindowDesktop, ::testing::Bool(),
                         kx_test::compositor_case_name);

// The user moves the window by its caption and minimises it by its button; the desktop's window
// manager sees both.
TEST_F(WineWindow, CaptionMovesTheWindowAndItsButtonMinimisesIt) {
  ASSERT_NO_FATAL_FAILURE(Open({.window_manager = true}));
  const std::string id = StartWithoutClient(1, "launch_failed_caption");
  ASSERT_FALSE(id.empty());

  const XDesktop::Geometry from = desktop_->WindowGeometry(id);
  ASSERT_TRUE(desktop_->Drag(id, kCaptionX, kCaptionY, -150, 90));
  XDesktop::Geometry to;
  EXPECT_TRUE(WaitUntil([&] {
    to = desktop_->WindowGeometry(id);
    return to.x == from.x - 150 && to.y == from.y + 90;
  })) << from.x
      << "," << from.y << " to " << to.x << "," << to.y;

  ASSERT_TRUE(desktop_->Click(id, kMinimiseX, kMinimiseY));
  std::string state;
  EXPECT_TRUE(WaitUntil([&] {
    state = Tool({"xprop", "-id", id, "WM_STATE", "_NET_WM_STATE"});
    return state.find("window state: Iconic") != std::string::npos &&
           state.find("_NET_WM_STATE_HIDDEN") != std::string::npos;
  })) << state;
}

// The window's DPI from Wine's LogPixels (the system's DPI setting) and the screen's size, chosen
// once by the window's table.
struct DpiCase {
  int screen_width, screen_height, log_pixels;
  int max_dpi, width, height;
};

void PrintTo(const DpiCase& c, std::ostream* os) {
  *os << c.screen_width << "x" << c.screen_height << " at " << c.log_pixels;
}

class WineWindowDpi : public WineWindow, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(WineWindowDpi, LaunchFailedPageHasTheSizeOfItsDpi) {
  const DpiCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open({.width = c.screen_width, .height = c.screen_height}));
  const std::string dpi = std::to_string(c.log_pixels);
  ASSERT_EQ(Prefix({"run", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                    "REG_DWORD", "/d", dpi, "/f"}),
            0);
  PublishCurrent();
  fs::remove(install_ / "TavrinAide.exe");
  EXPECT_EQ(Start("launcher.exe"), 0);
  const std::string id = desktop_->FindWindowTitled(kTitle, 60000);
  ASSERT_FALSE(id.empty()) << Log();
  // The window at its size, its primary button ("retry_launch") drawn where the scale puts it.
  const std::string shot = artifacts_ + "/launch_failed_at_" + dpi + ".png";
  EXPECT_TRUE(WaitUntil([&] {
    if (!desktop_->Screenshot(id, shot)) return false;
    const kx_test::Png png(shot);
    return png.ok() && png.width() == c.width && png.height() == c.height &&
           kx_test::is_brand(png.At(kRetryLaunchX * c.width / 730, kRetryLaunchY * c.height / 500));
  })) << Log();
  const XDesktop::Geometry g = desktop_->WindowGeometry(id);
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.height, c.height);
  EXPECT_NE(Log().find("max_dpi = " + std::to_string(c.max_dpi)), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(LogPixels, WineWindowDpi,
                         ::testing::Values(DpiCase{1920, 1080, 96, 120, 730, 500},
                                           // 144 is limited to 120 on a screen this small
                                           DpiCase{1920, 1080, 144, 120, 912, 625},
                                           DpiCase{2560, 1440, 192, 192, 1460, 1000}),
                         [](const auto& info) {
                           return std::to_string(info.param.screen_width) + "_at_" +
                                  std::to_string(info.param.log_pixels);
                         });

}  // namespace
