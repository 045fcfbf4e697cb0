// The Win32 window host: a popup window whose pixels the toolkit draws into a 32-bit DIB section of
// the window's size; a layered window (the skin's bktrans) shows them with their alpha through
// UpdateLayeredWindow, so its rounded corners show what lies behind it.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "dui/ui_canvas.h"
#include "dui/ui_canvas_gdiplus.h"
#include "dui/ui_icon.h"
#include "dui/ui_loop.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_window.h"
#include "dui/ui_window_host.h"
#include "host/shell.h"

namespace DuiLib {

namespace {

bool is_empty(const RECT& rc) {
  return rc.right <= rc.left || rc.bottom <= rc.top;
}

RECT united(const RECT& a, const RECT& b) {
  if (is_empty(a)) return b;
  if (is_empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

class Win32Host : public WindowHost {
 public:
  Win32Host(CWindowWnd* owner, CPaintManagerUI* manager) : owner_(owner), manager_(manager) {}

  bool Create(const CDuiString& class_name, const CDuiString& title) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Host::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = class_name.c_str();
    RegisterClassExW(&wc);  // fails harmlessly when a window of the class was made before
    layered_ = manager_->IsLayered();
    // No frame, no caption: the skin draws them. The system menu and the minimise box stay, so
    // that Alt+F4 and the task bar's minimise work; the window cannot be resized or maximised.
    const DWORD ex_style = WS_EX_APPWINDOW | (layered_ ? WS_EX_LAYERED : 0);
    window_ = CreateWindowExW(ex_style, class_name.c_str(), title.c_str(),
                              WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0, 0, 1, 1,
                              nullptr, nullptr, instance, this);
    return window_ != nullptr;
  }

  ~Win32Host() override {
    *alive_ = false;
    if (window_ != nullptr) DestroyWindow(window_);
    canvas_.reset();
    frame_.reset();
    ReleaseSurface();
    for (HICON icon : icons_) DestroyIcon(icon);
  }

  void SetSize(int cx, int cy) override {
    Resize(cx, cy);
    if (layered_) return Present(nullptr);
    SetWindowPos(window_, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }

  void SetSizeCentered(int cx, int cy) override {
    Resize(cx, cy);
    const ::POINT at = CentredAt(cx, cy);
    // One change of position and size together: the user never sees a move and then a resize.
    if (layered_) return Present(&at);
    SetWindowPos(window_, nullptr, at.x, at.y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  SIZE GetSize() const override { return manager_->GetClientSize(); }

  void Center() override {
    const SIZE size = GetSize();
    const ::POINT at = CentredAt(size.cx, size.cy);
    SetWindowPos(window_, nullptr, at.x, at.y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  }

  void Show(bool show, bool focus) override {
    if (!show) {
      ShowWindow(window_, SW_HIDE);
      return;
    }
    // A layered window shows nothing until it has its pixels.
    Flush();
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : (focus ? SW_SHOW : SW_SHOWNA));
    if (focus) SetForegroundWindow(window_);
  }
  bool IsVisible() const override { return IsWindowVisible(window_) != FALSE; }
  void Minimize() override { ShowWindow(window_, SW_MINIMIZE); }
  bool IsMinimized() const override { return IsIconic(window_) != FALSE; }
  void BringToFront() override {
    if (IsWindowVisible(window_)) SetForegroundWindow(window_);
  }
  void SetResizable(bool resizable) override { (void)resizable; }

  void SetIcon(std::span<const unsigned char> ico) override {
    const std::vector<IconImage> images = icon_images(ico);
    // The task bar and Alt+Tab take the big icon, the window's menu and small task bars the
    // small one: each from the image nearest to its size, the next larger one first.
    const auto make = [&](int size) -> HICON {
      const IconImage* best = nullptr;
      for (const IconImage& image : images) {
        const bool better = best == nullptr ||
                            (best->width < size ? image.width > best->width
                                                : image.width >= size && image.width < best->width);
        if (better) best = &image;
      }
      if (best == nullptr) return nullptr;
      auto* bytes = reinterpret_cast<BYTE*>(const_cast<char*>(best->bytes.data()));
      return CreateIconFromResourceEx(bytes, DWORD(best->bytes.size()), TRUE, 0x00030000, size,
                                      size, LR_DEFAULTCOLOR);
    };
    const HICON big = make(GetSystemMetrics(SM_CXICON));
    const HICON small = make(GetSystemMetrics(SM_CXSMICON));
    if (big != nullptr) SendMessageW(window_, WM_SETICON, ICON_BIG, LPARAM(big));
    if (small != nullptr) SendMessageW(window_, WM_SETICON, ICON_SMALL, LPARAM(small));
    for (HICON icon : {big, small})
      if (icon != nullptr) icons_.push_back(icon);
  }

  void Invalidate(const RECT& rc) override {
    const SIZE size = GetSize();
    const RECT clipped{std::max(0, rc.left), std::max(0, rc.top), std::min(size.cx, rc.right),
                       std::min(size.cy, rc.bottom)};
    if (is_empty(clipped)) return;
    dirty_ = united(dirty_, clipped);
    if (flush_posted_) return;
    flush_posted_ = true;
    // Changes of one pass of the loop are drawn together.
    UiLoop::Instance().Post([this, alive = alive_] {
      if (*alive) Flush();
    });
  }

  bool SaveScreenshot(const std::string& png_path) override {
    if (!IsWindowVisible(window_) || !frame_) return false;
    Flush();
    return save_png(*frame_, png_path);
  }

 private:
  // A new bitmap of the size, drawn in full.
  void Resize(int cx, int cy) {
    manager_->SetClientSize(cx, cy);
    const SIZE size = GetSize();
    if (frame_ && frame_->GetSize().cx == size.cx && frame_->GetSize().cy == size.cy) return;
    canvas_.reset();  // before the pixels it draws into
    frame_.reset();
    ReleaseSurface();
    if (size.cx <= 0 || size.cy <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    memory_dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(memory_dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (bitmap_ == nullptr) return ReleaseSurface();
    old_bitmap_ = SelectObject(memory_dc_, bitmap_);
    // The toolkit draws straight into the bitmap the system shows.
    frame_ = wrap_pixels(static_cast<uint32_t*>(bits_), size);
    if (frame_) canvas_ = make_canvas(*frame_);
    dirty_ = RECT{0, 0, size.cx, size.cy};
    Draw();
  }

  void ReleaseSurface() {
    if (memory_dc_ != nullptr) {
      if (old_bitmap_ != nullptr) SelectObject(memory_dc_, old_bitmap_);
      DeleteDC(memory_dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    memory_dc_ = nullptr;
    bitmap_ = nullptr;
    old_bitmap_ = nullptr;
    bits_ = nullptr;
  }

  // Draws what changed into the window's bitmap; answers the rectangle drawn (empty when nothing
  // was).
  RECT Draw() {
    const RECT drawn = dirty_;
    dirty_ = RECT{};
    if (is_empty(drawn) || !canvas_ || bits_ == nullptr) return RECT{};
    canvas_->Save();
    canvas_->Clip(drawn);
    manager_->Paint(*canvas_);
    canvas_->Restore();
    return drawn;
  }

  void Flush() {
    flush_posted_ = false;
    const RECT drawn = Draw();
    if (is_empty(drawn)) return;
    if (!layered_) {
      const ::RECT area{drawn.left, drawn.top, drawn.right, drawn.bottom};
      InvalidateRect(window_, &area, FALSE);
      return;
    }
    Present(nullptr, &drawn);
  }

  // Hands a layered window its pixels, at `at` when given (screen pixels), else where it is.
  void Present(const ::POINT* at, const RECT* changed = nullptr) {
    if (!layered_ || memory_dc_ == nullptr) return;
    const SIZE size = GetSize();
    ::SIZE extent{size.cx, size.cy};
    ::POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::RECT dirty{0, 0, size.cx, size.cy};
    if (changed != nullptr)
      dirty = ::RECT{changed->left, changed->top, changed->right, changed->bottom};
    UPDATELAYEREDWINDOWINFO info = {};
    info.cbSize = sizeof(info);
    info.pptDst = at;
    info.psize = &extent;
    info.hdcSrc = memory_dc_;
    info.pptSrc = &origin;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = &dirty;
    if (!UpdateLayeredWindowIndirect(window_, &info)) {
      // Some systems refuse a dirty rectangle; the whole picture then.
      info.prcDirty = nullptr;
      UpdateLayeredWindowIndirect(window_, &info);
    }
  }

  ::POINT CentredAt(int cx, int cy) const {
    const RECT area = GetPrimaryWorkArea();
    return ::POINT{area.left + (area.Width() - cx) / 2, area.top + (area.Height() - cy) / 2};
  }

  POINT At(LPARAM l) const {
    return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
      case WM_NCHITTEST: {
        ::POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        ScreenToClient(window_, &p);
        return manager_->IsInCaption(POINT{p.x, p.y}) ? HTCAPTION : HTCLIENT;
      }
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        if (memory_dc_ != nullptr)
          BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                 ps.rcPaint.bottom - ps.rcPaint.top, memory_dc_, ps.rcPaint.left, ps.rcPaint.top,
                 SRCCOPY);
        EndPaint(window_, &ps);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_MOUSEMOVE:
        if (!tracking_) {
          TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
          tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        manager_->OnMouseMove(At(l));
        return 0;
      case WM_MOUSELEAVE:
        tracking_ = false;
        manager_->OnMouseLeave();
        return 0;
      case WM_LBUTTONDOWN:
        SetCapture(window_);
        manager_->OnButtonDown(At(l));
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == window_) ReleaseCapture();
        manager_->OnButtonUp(At(l));
        return 0;
      case WM_MOUSEWHEEL: {
        ::POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        ScreenToClient(window_, &p);
        // Windows counts a turn away from the user as positive; the toolkit, downwards.
        const int delta = -GET_WHEEL_DELTA_WPARAM(w) * kWheelDelta / WHEEL_DELTA;
        if (delta != 0) manager_->OnWheel(POINT{p.x, p.y}, delta);
        return 0;
      }
      case WM_CLOSE:
        // The window decides (kMsgClose): Alt+F4 and the task bar's close run its quit routine.
        owner_->SendMsg(kMsgClose);
        return 0;
      default:
        return DefWindowProcW(window_, msg, w, l);
    }
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE) {
      auto* self = static_cast<Win32Host*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->window_ = hwnd;
    }
    auto* self = reinterpret_cast<Win32Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr || !*self->alive_) return DefWindowProcW(hwnd, msg, w, l);
    return self->Handle(msg, w, l);
  }

  CWindowWnd* owner_;
  CPaintManagerUI* manager_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HWND window_ = nullptr;
  bool layered_ = false;
  bool tracking_ = false;
  std::unique_ptr<Image> frame_;
  std::unique_ptr<Canvas> canvas_;
  HDC memory_dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  void* bits_ = nullptr;
  RECT dirty_;
  bool flush_posted_ = false;
  std::vector<HICON> icons_;
};

}  // namespace

std::unique_ptr<WindowHost> make_native_host(CWindowWnd* owner, CPaintManagerUI* manager,
                                             const CDuiString& class_name,
                                             const CDuiString& title) {
  auto host = std::make_unique<Win32Host>(owner, manager);
  // Without a display (Wine with no X server) no window can be made.
  if (!host->Create(class_name, title)) return nullptr;
  return host;
}

int CPaintManagerUI::GetMainMonitorDPI() {
  // The primary monitor's own DPI (the program is per-monitor aware by its manifest); systems
  // before Windows 8.1 have only the one DPI of the screen.
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto for_monitor = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(
                                   GetProcAddress(shcore, "GetDpiForMonitor")))
                             : nullptr;
  }();
  UINT x = 0, y = 0;
  HMONITOR primary = MonitorFromPoint(::POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (for_monitor != nullptr && SUCCEEDED(for_monitor(primary, 0 /* effective DPI */, &x, &y)) &&
      x > 0)
    return int(x);
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

SIZE GetPrimaryScreenSize() {
  return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

RECT GetPrimaryWorkArea() {
  ::RECT area;
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    const SIZE screen = GetPrimaryScreenSize();
    return RECT{0, 0, screen.cx, screen.cy};
  }
  return RECT{area.left, area.top, area.right, area.bottom};
}

void ShowErrorBox(const CDuiString& title, const CDuiString& text) {
  // Without a display the box cannot be made and returns at once.
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

bool OpenWithDesktopHandler(const CDuiString& url) {
  // The shell's "open" (ShellExecuteW) is the desktop's handler, which host::open_url asks.
  return host::open_url(url);
}

}  // namespace DuiLib
