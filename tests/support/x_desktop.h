// XDesktop: a private X server (Xvfb) for one test, optionally with a window manager (openbox),
// and the tools a user's hands and eyes stand for: find a window, read its size, look at it,
// click it, press keys.
//
//   kx_test::XDesktop desktop({.width = 2560, .height = 1440});
//   ASSERT_TRUE(desktop.Running());              // DISPLAY now names it, for every program started
//   std::string id = desktop.FindWindow("TV_HELPER_WND");
//   desktop.Click(id, 461, 367);
#pragma once

#include <string>

namespace kx_test {

class XDesktop {
 public:
  struct Options {
    int width = 1920;
    int height = 1080;
    bool window_manager = false;  // needed for keys the desktop handles, such as Alt+F4
    bool compositor = false;      // composes windows' transparent pixels with what lies behind
  };
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int depth = 0;  // of its visual: 32 with an alpha channel
  };

  explicit XDesktop(Options options);
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool Running() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }

  // The id of the first shown window of this X class; "" when none appears within the time.
  std::string FindWindow(const std::string& window_class, int timeout_ms = 20000) const;
  // The same by the window's whole title, for windows whose class is not their own (under Wine,
  // X sees the program's file name as the class).
  std::string FindWindowTitled(const std::string& title, int timeout_ms = 20000) const;
  bool WindowShown(const std::string& id) const;
  Geometry WindowGeometry(const std::string& id) const;
  std::string WindowTitle(const std::string& id) const;
  // Writes what the window shows to a PNG file.
  bool Screenshot(const std::string& id, const std::string& png_path) const;
  // A left click at a point of the window (device pixels inside it).
  bool Click(const std::string& id, int x, int y) const;
  // The left button pressed at a point of the window, moved by dx,dy and released there.
  bool Drag(const std::string& id, int x, int y, int dx, int dy) const;
  // Brings the window to the front, shown again when it was minimised (needs the window manager).
  bool Activate(const std::string& id) const;
  // Activates the window and, once it has the input focus, presses keys as the user would
  // ("alt+F4").
  bool PressKeys(const std::string& id, const std::string& keys) const;

 private:
  std::string FindShownWindow(const std::string& option, const std::string& pattern,
                              int timeout_ms) const;

  std::string display_;
  int server_pid_ = 0;
  int window_manager_pid_ = 0;
  int compositor_pid_ = 0;
};

}  // namespace kx_test
