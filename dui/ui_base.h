// The vocabulary the toolkit shares with window code written against the Win32 DirectUI library:
// message numbers, rectangles, events and notifications, and the builder callback.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace DuiLib {

class CControlUI;

using CDuiString = std::wstring;
using LPCTSTR = const wchar_t*;
using UINT = unsigned int;
using DWORD = uint32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct POINT {
  int x = 0;
  int y = 0;
};

struct SIZE {
  int cx = 0;
  int cy = 0;
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  auto operator<=>(const RECT&) const = default;
};

// Window messages the toolkit and its windows exchange, numbered as Win32's; names of their own,
// since windows.h defines the system's as macros.
inline constexpr UINT kMsgDestroy = 0x0002;
inline constexpr UINT kMsgClose = 0x0010;
inline constexpr UINT kMsgQuit = 0x0012;
inline constexpr UINT kMsgDisplayChange = 0x007E;
inline constexpr UINT kMsgSysCommand = 0x0112;
inline constexpr UINT kMsgDpiChanged = 0x02E0;
inline constexpr UINT kMsgUser = 0x0400;
// The wParam of kMsgSysCommand.
inline constexpr WPARAM kSysCmdMinimize = 0xF020;
inline constexpr WPARAM kSysCmdClose = 0xF060;

enum UILIB_RESOURCETYPE {
  UILIB_NONE = 0,
  UILIB_FILE = 1,
  UILIB_ZIP,
  UILIB_RESOURCE,
  UILIB_ZIPRESOURCE,
};

enum EVENTTYPE_UI {
  UIEVENT_MOUSEMOVE = 1,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_SCROLLWHEEL,
  UIEVENT_TIMER,
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  uint64_t dwTimestamp = 0;
  POINT ptMouse;
  WPARAM wParam = 0;  // timer id; wheel: 1 scrolls down, 0 up
  LPARAM lParam = 0;  // wheel: the turn in kWheelDelta a notch
};

// One notch of a mouse wheel, as Windows counts it; smooth scrolling (touchpads) sends parts.
inline constexpr int kWheelDelta = 120;

struct TNotifyUI {
  CDuiString sType;
  CControlUI* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

// Asked by the layout builder for every tag it does not know; answers a new control or nullptr.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

}  // namespace DuiLib
