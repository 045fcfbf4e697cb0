// The native side of a window: the platform's own for real use (a GTK 3 toplevel on Linux, a
// layered Win32 window on Windows), or an offscreen surface that renders the same drawing to PNG
// without a display.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "dui/ui_base.h"

namespace DuiLib {

class CPaintManagerUI;
class CWindowWnd;

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Client size in device pixels.
  virtual void SetSize(int cx, int cy) = 0;
  // Client size in device pixels, centred on the primary monitor's work area: one change of the
  // window, never a move and then a resize.
  virtual void SetSizeCentered(int cx, int cy) = 0;
  virtual SIZE GetSize() const = 0;
  virtual void Center() = 0;
  virtual void Show(bool show, bool focus) = 0;
  virtual bool IsVisible() const = 0;
  virtual void Minimize() = 0;
  virtual bool IsMinimized() const = 0;
  virtual void BringToFront() = 0;
  virtual void SetResizable(bool resizable) = 0;
  // The images of an icon file (.ico) become the window's icon, for the task bar and the
  // switcher at the sizes they ask for.
  virtual void SetIcon(std::span<const unsigned char> ico) = 0;
  // rect (device pixels) needs drawing again.
  virtual void Invalidate(const RECT& rect) = 0;
  // Writes what the window shows to a PNG file.
  virtual bool SaveScreenshot(const std::string& png_path) = 0;
};

// The platform's window; nullptr when there is no display to show it on. The class name names the
// window for the desktop; the title is what the user sees.
std::unique_ptr<WindowHost> make_native_host(CWindowWnd* owner, CPaintManagerUI* manager,
                                             const CDuiString& class_name, const CDuiString& title);
std::unique_ptr<WindowHost> make_offscreen_host(CPaintManagerUI* manager);
// Renders the manager's tree at its client size to a PNG file.
bool render_to_png(CPaintManagerUI* manager, const std::string& png_path);

// Facts of the primary screen (1920 x 1080 at 96 DPI when there is no display).
SIZE GetPrimaryScreenSize();
// The part of the primary screen that windows may use (without panels), in device pixels.
RECT GetPrimaryWorkArea();
// A modal error message when a display is available, else a line on stderr.
void ShowErrorBox(const CDuiString& title, const CDuiString& text);
// Opens an http or https address with the desktop's default handler for it (GIO on Linux, the
// shell on Windows), for desktops without the usual opener program; false when nothing handles it.
bool OpenWithDesktopHandler(const CDuiString& url);

}  // namespace DuiLib
