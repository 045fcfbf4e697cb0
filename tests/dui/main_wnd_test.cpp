// The window's own decisions, with the real window on a private X server and a core that records
// what the window asks of it. The whole launcher with this window is tested in
// tests/launcher/window_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "helper_launcher/wnd/launch_progress_ui.h"
#include "helper_launcher/wnd/main_wnd.h"
#include "helper_launcher/wnd/update_progress_ui.h"
#include "kx_build_settings.h"
#include "support/temp_dir.h"
#include "support/url_opener.h"
#include "support/wait.h"
#include "support/x_desktop.h"
#include "tests/dui/channel_skin.h"

using namespace DuiLib;

namespace {

// The monitor's DPI goes up to the next step, but no higher than the screen allows. At 1920 x
// 1080, 100 becomes 120, and 144 comes down to 120, that screen's limit. One more row of pixels,
// 1920 x 1081, already allows 192.
TEST(MainWndDpi, LimitAndStepsFollowTheScreen) {
  struct Case {
    SIZE screen;
    int monitor_dpi;
    int chosen;
  };
  const Case cases[] = {
      {{3840, 2160}, 288, 192}, {{2560, 1440}, 240, 192}, {{1920, 1080}, 144, 120},
      {{1920, 1080}, 100, 120}, {{1920, 1080}, 96, 96},   {{1366, 768}, 120, 120},
      {{2560, 1440}, 130, 144}, {{2560, 1440}, 168, 168}, {{1920, 1081}, 192, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.cx) + "x" + std::to_string(c.screen.cy) + " at " +
                 std::to_string(c.monitor_dpi));
    EXPECT_EQ(MainWnd::ChooseDpi(c.monitor_dpi, MainWnd::MaxDpiFor(c.screen)), c.chosen);
  }
}

constexpr RECT kFullHd{0, 0, 1920, 1050};  // a work area above a panel

// What a channel skin's layout must give the window before it is used.
TEST(MainWndSkin, ALayoutServesOnlyWithItsSizeItsPagesAndTheirControls) {
  const std::string embedded = dui_test::ChannelSkin::Embedded().Layout();
  // Entries that stop after the three strings take the full HD work area, 96 DPI and, since serves
  // has no initialiser, false: each is a changed layout that must be turned down.
  const struct {
    const char* name;
    std::string from, to;
    RECT work_area = kFullHd;
    int dpi = 96;
    bool serves;
  } cases[] = {
      {"the embedded layout", "", "", kFullHd, 96, true},
      {"the embedded layout at 192 DPI on a 2560 x 1440 screen",
       "",
       "",
       {0, 0, 2560, 1400},
       192,
       true},
      {"too large for a laptop at 144 DPI", "", "", {0, 0, 1366, 728}, 144, false},
      {"60000 x 60000", "size=\"730,500\"", "size=\"60000,60000\""},
      {"no size", "size=\"730,500\"", "size=\"0,0\""},
      {"one page", "<!-- 1: update failed -->", "</TabLayout><TabLayout>"},
      {"no tab layout", "name=\"MainTab\"", "name=\"Tabs\""},
      {"a page without its retry button", "name=\"retry_btn\"", "name=\"retry\""},
      {"a close button that is a text", "<Button name=\"launch_failed_close_btn\"",
       "<Text name=\"launch_failed_close_btn\""},
      {"no animation", "<FrameImage name=\"launch_frame\"", "<Label name=\"launch_frame\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string layout = embedded;
    if (!c.from.empty()) {
      // An edit whose text the layout does not contain ends the test here, since replace() throws
      // at npos. Only the first match is changed.
      ASSERT_NE(layout.find(c.from), std::string::npos);
      layout.replace(layout.find(c.from), c.from.size(), c.to);
    }
    CPaintManagerUI pm;
    CDuiCallback callback;
    ASSERT_TRUE(pm.AttachDialog(CDialogBuilder().CreateFromText(layout, &callback, &pm)));
    // The fault is empty for a layout that serves. The embedded 730 x 500 is 1095 x 750 at 144
    // DPI, too high for the laptop's 728 rows, while its 1460 x 1000 at 192 DPI fits 2560 x 1400.
    const std::string fault = MainWnd::SkinFault(pm, c.work_area, c.dpi);
    EXPECT_EQ(fault.empty(), c.serves) << fault;
  }
}

// Counts the window's requests instead of carrying them out, so a test reads the window's
// decisions from the numbers. The two answers that steer it, start_update and client_starts_work,
// can be changed in the middle of a test, as the retry tests do.
class RecordingCore : public WindowCore {
 public:
  bool StartUpdate() override {
    ++update_starts;
    return start_update();
  }
  std::string GetUpdateContent() override { return "说明"; }
  bool LaunchMainExe() override {
    ++client_starts;
    return client_starts_work;
  }
  bool LaunchSelf() override {
    ++self_starts;
    return true;
  }
  int LastLaunchError() override { return 2; }
  void ReportError() override { ++errors_reported; }
  void ReportScene(int scene, int code) override {
    (void)code;
    last_scene = scene;
  }
  void ReportRelaunched() override { ++relaunches_reported; }
  std::wstring SkinPackagePath() override { return L""; }
  void Log(int32_t, const char*, const char*, int, const std::string& message) override {
    // Some tests call OnProgress() from a thread of their own, so a message may be logged off the
    // UI thread.
    std::lock_guard<std::mutex> guard(lock);
    log += message + "\n";
  }
  void Quit() override { ++quits; }

  std::function<bool()> start_update = [] { return true; };
  bool client_starts_work = false;
  std::atomic<int> update_starts{0}, client_starts{0}, self_starts{0}, errors_reported{0},
      relaunches_reported{0}, quits{0}, last_scene{0};
  std::mutex lock;
  std::string log;
};

// One X server for the program: GTK connects to one display for the life of the process.
class MainWndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new kx_test::XDesktop({}); }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(desktop_->Running()); }
  // Comes after the test's local window is destroyed and before core_ is, so work still queued in
  // the loop runs while the core exists.
  void TearDown() override {
    // The UI thread must not hold on to a window the test is about to free.
    UiLoop::Instance().RunFor(100);
  }

  // The mode goes in before Open(), since it decides the page and whether an update is started.
  // The result is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value. The window must not outlive core_.
  std::unique_ptr<MainWnd> Open(int launch_mode, int update_type) {
    auto wnd = std::make_unique<MainWnd>(core_);
    wnd->SetMode(launch_mode, update_type);
    EXPECT_TRUE(wnd->Open(L"塔文助手"));
    return wnd;
  }
  static int Page(MainWnd& wnd) {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(wnd.GetPaintManager().FindControl(L"MainTab"));
    return tabs ? tabs->GetCurSel() : -1;
  }
  static SIZE Size(MainWnd& wnd) { return wnd.GetHWND()->GetSize(); }
  static bool Pump(const std::function<bool()>& done) {
    return UiLoop::Instance().RunFor(10000, done);
  }
  // Presses and releases at the control's centre through the paint manager, without moving the X
  // server's pointer. The ASSERT leaves only this function, so the test goes on after a missing
  // button.
  static void Click(MainWnd& wnd, const wchar_t* name) {
    CControlUI* button = wnd.GetPaintManager().FindControl(name);
    ASSERT_NE(button, nullptr) << name;
    const RECT& r = button->GetPos();
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    wnd.GetPaintManager().OnButtonDown(centre);
    wnd.GetPaintManager().OnButtonUp(centre);
  }

  static kx_test::XDesktop* desktop_;
  RecordingCore core_;
};

kx_test::XDesktop* MainWndTest::desktop_ = nullptr;

TEST_F(MainWndTest, UpdateThatCannotStartOffersRetryInsteadOfVanishing) {
  core_.start_update = [] { return false; };
  auto wnd = Open(1, 1);
  ASSERT_TRUE(Pump([&] { return Page(*wnd) == MainWnd::kPageUpdateFailed; }));
  EXPECT_EQ(core_.errors_reported, 1);
  EXPECT_EQ(core_.quits, 0);

  core_.start_update = [] { return true; };
  Click(*wnd, L"retry_btn");
  // The failed first start and the retry. No loop runs between the click and these checks, so the
  // click itself must start the update and change the page.
  EXPECT_EQ(core_.update_starts, 2);
  EXPECT_EQ(Page(*wnd), MainWnd::kPageUpdate);
}

// A worker that is done before the window has even posted its start message.
TEST_F(MainWndTest, FinishedUpdateKeepsItsFullBarWhenTheStartMessageArrivesLate) {
  MainWnd* window = nullptr;
  // Runs inside StartUpdate(), so the finish reaches the window before the start call has
  // returned. The lambda reads window at that moment, which is why the pointer is set before
  // Open() and the fixture's own Open() is not used.
  core_.start_update = [&] {
    window->OnProgress(1003, 1000, 1000);
    return true;
  };
  auto wnd = std::make_unique<MainWnd>(core_);
  window = wnd.get();
  wnd->SetMode(1, 1);
  ASSERT_TRUE(wnd->Open(L"塔文助手"));
  auto* bar = dynamic_cast<UpdateProgressUI*>(wnd->GetPaintManager().FindControl(L"dl_progress"));
  ASSERT_NE(bar, nullptr);
  // The relaunch follows a second after the finish; until then the bar shows the finish.
  ASSERT_TRUE(Pump([&] { return core_.quits == 1; }));
  // 1000 of 1000 is 100 percent; a late start message that reset the bar would leave 0 here.
  EXPECT_EQ(bar->GetValue(), 100);
  EXPECT_EQ(wnd->GetPaintManager().FindControl(L"percent_text")->GetText(), L"正在更新中...100%");
  EXPECT_EQ(core_.self_starts, 1);
  EXPECT_EQ(core_.relaunches_reported, 1);
}

TEST_F(MainWndTest, FailureOnTheLaunchingPageShowsTheFullWindow) {
  auto wnd = Open(1, 3);
  ASSERT_TRUE(Pump([&] { return Page(*wnd) == MainWnd::kPageLaunching; }));
  EXPECT_EQ(Size(*wnd).cx, 240);
  EXPECT_EQ(Size(*wnd).cy, 260);

  // join() returns before the loop runs again, so OnProgress() must not wait for the UI thread;
  // waiting would hang the test here.
  std::thread([&] { wnd->OnProgress(1001, 100, 50); }).join();
  ASSERT_TRUE(Pump([&] { return Page(*wnd) == MainWnd::kPageUpdateFailed; }));
  EXPECT_EQ(Size(*wnd).cx, 730);
  EXPECT_EQ(Size(*wnd).cy, 500);
  EXPECT_EQ(core_.errors_reported, 1);
  auto* bar =
      dynamic_cast<LaunchProgressUI*>(wnd->GetPaintManager().FindControl(L"launch_progress"));
  ASSERT_NE(bar, nullptr);
  // The failure came with 50 of 100, yet the launch bar must not be left half full.
  EXPECT_EQ(bar->GetValue(), 0);
}

// Mode 3 with type 5 goes to the launch failed page without starting an update. The client is
// first tried when the button is clicked, as the count of 1 after the first click shows.
TEST_F(MainWndTest, LaunchFailedPageRetriesTheClientUntilItStarts) {
  auto wnd = Open(3, 5);
  ASSERT_TRUE(Pump([&] { return Page(*wnd) == MainWnd::kPageLaunchFailed; }));
  EXPECT_EQ(Size(*wnd).cx, 730);
  EXPECT_EQ(core_.update_starts, 0);

  Click(*wnd, L"retry_launch");
  EXPECT_EQ(core_.client_starts, 1);
  EXPECT_EQ(core_.quits, 0) << "the page stays while the client does not start";
  core_.client_starts_work = true;
  Click(*wnd, L"retry_launch");
  EXPECT_EQ(core_.quits, 1);
}

TEST_F(MainWndTest, HomeButtonOpensTheWebSiteAndQuits) {
  kx_test::UrlOpener opener;
  core_.start_update = [] { return false; };
  auto wnd = Open(1, 1);
  ASSERT_TRUE(Pump([&] { return Page(*wnd) == MainWnd::kPageUpdateFailed; }));
  Click(*wnd, L"home_btn");
  EXPECT_EQ(core_.quits, 1);
  // The quit is recorded by the time the click returns, but the address arrives separately and has
  // to be waited for.
  ASSERT_TRUE(kx_test::WaitUntil([&] { return !opener.Opened().empty(); }));
  EXPECT_EQ(opener.Opened(), std::vector<std::string>{kx_build::kWebSiteUrl});
}

// A desktop without xdg-open still has a handler for web addresses, which the window then uses.
TEST_F(MainWndTest, WithoutTheOpenerProgramTheDesktopsHandlerOpensTheWebSite) {
  kx_test::TempDir desktop;
  const std::string opened = (desktop.path() / "opened.txt").string();
  // The desktop entry runs this file as a program, so it needs the execute bit. It names /bin/sh
  // by its full path and needs only the shell's printf, so it works with the PATH set below.
  std::filesystem::permissions(
      desktop.Write("browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n"),
      std::filesystem::perms::owner_all);
  // The address replaces %u and reaches the script as $1. Desktop entries are looked up in
  // applications below XDG_DATA_HOME, and mimeapps.list makes this one the default for https.
  desktop.Write("data/applications/kx-browser.desktop",
                "[Desktop Entry]\nType=Application\nName=Browser\nExec=" +
                    (desktop.path() / "browser.sh").string() +
                    " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
  desktop.Write("config/mimeapps.list",
                "[Default Applications]\nx-scheme-handler/https=kx-browser.desktop\n");
  // Read by GLib once, when the window's toolkit starts: set before the window opens.
  const std::string path = std::getenv("PATH");
  // This folder is never made, so xdg-open cannot be found and the window has to turn to the
  // desktop's handler.
  setenv("PATH", (desktop.path() / "no_programs").c_str(), 1);
  setenv("XDG_DATA_HOME", (desktop.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (desktop.path() / "config").c_str(), 1);
  core_.start_update = [] { return false; };
  auto wnd = Open(1, 1);
  ASSERT_TRUE(Pump([&] { return Page(*wnd) == MainWnd::kPageUpdateFailed; }));
  Click(*wnd, L"home_btn");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(core_.quits, 1);
  ASSERT_TRUE(kx_test::WaitUntil([&] { return !desktop.Read("opened.txt").empty(); }));
  EXPECT_EQ(desktop.Read("opened.txt"), std::string(kx_build::kWebSiteUrl) + "\n");
  EXPECT_EQ(core_.log.find("cannot open the web page"), std::string::npos);
}

TEST_F(MainWndTest, NotificationWithoutCodeChangesNothing) {
  auto wnd = Open(1, 1);
  ASSERT_TRUE(Pump([&] { return Page(*wnd) == MainWnd::kPageUpdate; }));
  // Taken as progress, 500 of 1000 would move the bar to 50.
  std::thread([&] { wnd->OnProgress(-1, 1000, 500); }).join();
  // There is no change to wait for, so the loop simply gets time to deliver whatever the call
  // queued.
  UiLoop::Instance().RunFor(200);
  auto* bar = dynamic_cast<UpdateProgressUI*>(wnd->GetPaintManager().FindControl(L"dl_progress"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_EQ(Page(*wnd), MainWnd::kPageUpdate);
}

}  // namespace
