#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "tests/dui/skin_window.h"

using namespace DuiLib;
using dui_test::Png;

namespace {

// Without a display the test runs itself again under a private X server.
TEST(GtkWindow, ShowsAPageUnderXvfb) {
  if (std::getenv("KX_DUI_UNDER_XVFB") == nullptr) {
    std::string self = std::string(KX_BIN_DIR) + "/dui_gtk_window_test";
    std::string command = "KX_DUI_UNDER_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' '" + self +
                          "' --gtest_filter=GtkWindow.ShowsAPageUnderXvfb";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    return;
  }
  CWindowWnd::SetHostKind(HostKind::kNative);
  dui_test::SkinWindow wnd(UILIB_FILE, dui_test::skin_folder());
  ASSERT_TRUE(wnd.Create(nullptr, L"gtk"));
  ASSERT_TRUE(wnd.SelectPage(1));
  wnd.CenterWindow();
  wnd.ShowWindow(true, true);
  EXPECT_EQ(GetPrimaryScreenSize().cx, 1280);
  EXPECT_EQ(CPaintManagerUI::GetMainMonitorDPI(), 96);

  std::string shot = dui_test::artifact_dir() + "/gtk_page1.png";
  bool shown = UiLoop::Instance().RunFor(5000, [&] {
    if (!wnd.GetHWND()->SaveScreenshot(shot)) return false;
    Png png(shot);
    // The primary button of page 1 at 376..546 x 345..390 is on screen.
    return png.ok() && png.width() == 730 && Png::B(png.At(400, 360)) > 180;
  });
  EXPECT_TRUE(shown) << shot;

  // A close request posted from another thread arrives through the GTK main loop and hides it.
  std::thread([&] { wnd.PostMsg(kMsgClose); }).join();
  EXPECT_TRUE(UiLoop::Instance().RunFor(3000, [&] { return !wnd.GetHWND()->IsVisible(); }));
}

}  // namespace
