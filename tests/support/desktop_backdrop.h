// A white window standing for the user's wallpaper behind a window under test, and what the screen
// shows at that window's rounded corners.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/png.h"
#include "support/run_program.h"
#include "support/x_desktop.h"

namespace kx_test {

class WhiteBackdrop {
 public:
  // Covers the middle of a 1920 x 1080 screen, where windows open centred.
  explicit WhiteBackdrop(const XDesktop& desktop)
      : pid_(StartProgram({"/bin/sh", "-c", "exec xev -geometry 900x700+500+180 > /dev/null"})),
        shown_(!desktop.FindWindowTitled("Event Tester").empty()) {}
  ~WhiteBackdrop() { KillProgram(pid_); }
  WhiteBackdrop(const WhiteBackdrop&) = delete;
  WhiteBackdrop& operator=(const WhiteBackdrop&) = delete;
  bool Shown() const { return shown_; }

 private:
  int pid_;
  bool shown_;
};

// Names the cases of a test run with and without a compositor (its parameter).
inline std::string compositor_case_name(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Composed" : "NotComposed";
}

// The screen (saved to shot) shows the backdrop at the window's outermost corner pixels and the
// window's dark page inside.
inline void expect_corners_show_backdrop(const XDesktop& desktop, const std::string& id,
                                         const std::string& shot) {
  std::string about_root;
  std::smatch root;
  ASSERT_TRUE(RunTool({"xwininfo", "-root"}, 20000, &about_root));
  ASSERT_TRUE(std::regex_search(about_root, root, std::regex("Window id: (0x[0-9a-f]+)")));
  ASSERT_TRUE(desktop.Screenshot(root[1], shot));
  const Png screen(shot);
  ASSERT_TRUE(screen.ok()) << shot;
  const XDesktop::Geometry g = desktop.WindowGeometry(id);
  const int corners[][2] = {{g.x, g.y},
                            {g.x + g.width - 2, g.y},
                            {g.x, g.y + g.height - 2},
                            {g.x + g.width - 2, g.y + g.height - 2}};
  for (const auto& corner : corners) {
    SCOPED_TRACE(testing::Message() << corner[0] << "," << corner[1]);
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        EXPECT_EQ(screen.At(corner[0] + dx, corner[1] + dy) & 0xFFFFFF, 0xFFFFFFu);
  }
  EXPECT_TRUE(is_dark(screen.At(g.x + 20, g.y + 250)));  // the window itself
}

}  // namespace kx_test
