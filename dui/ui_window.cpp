/*
 * Builds a window in two stages: Create first has the derived class load its skin into the paint
 * manager, then makes a host whose size comes from that content. Messages, whether sent directly
 * or queued through the UI loop, meet in the virtual HandleMessage, where a window's own hook goes
 * first, then the close request, then the base handling. A close hides the host and sends a
 * destroy message, which ends in OnFinalMessage; the host object itself lives on until the window
 * is destroyed.
 */
#include "dui/ui_window.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "dui/ui_control.h"
#include "dui/ui_dialog_builder.h"
#include "dui/ui_loop.h"

namespace DuiLib {

namespace {

// Shared by all windows and read once per Create, so a change leaves existing hosts as they are.
HostKind g_host_kind = HostKind::kAuto;

// Window code hands the skin folder with a trailing "\", which is no separator on this host.
CDuiString join_folder(CDuiString folder, const CDuiString& name) {
  // Only the last character is converted: "skin\" and "x.zip" give "skin/x.zip". An empty folder
  // adds no separator, which keeps the name relative.
  if (!folder.empty() && folder.back() == L'\\') folder.back() = L'/';
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return folder + name;
}

}  // namespace

void PostQuitMessage(int code) {
  UiLoop::Instance().Quit(code);
}

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  *alive_ = false;
}

void CWindowWnd::SetHostKind(HostKind kind) {
  g_host_kind = kind;
}

bool CWindowWnd::Create(CWindowWnd* parent, LPCTSTR name, DWORD style, DWORD ex_style) {
  (void)parent;
  (void)style;
  (void)ex_style;
  // A window gets one host in its life: a second Create fails, even after a close.
  if (host_ || !OnCreate()) return false;
  CPaintManagerUI* manager = GetManager();
  if (g_host_kind != HostKind::kOffscreen)
    host_ = make_native_host(this, manager, GetWindowClassName(), name ? name : L"");
  // Reached with no host under kOffscreen, or under kAuto when the native one failed; kNative
  // fails instead of falling back.
  if (!host_ && g_host_kind != HostKind::kNative) host_ = make_offscreen_host(manager);
  if (!host_) return false;
  SIZE init = manager->GetInitSize();
  host_->SetSize(manager->ScaleValue(init.cx), manager->ScaleValue(init.cy));
  OnHostCreated();
  return true;
}

void CWindowWnd::ShowWindow(bool show, bool focus) {
  if (host_) host_->Show(show, focus);
}

void CWindowWnd::CenterWindow() {
  if (host_) host_->Center();
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  if (host_) host_->SetSize(cx, cy);
}

void CWindowWnd::ResizeClientCentered(int cx, int cy) {
  if (host_) host_->SetSizeCentered(cx, cy);
}

void CWindowWnd::SetIcon(std::span<const unsigned char> ico) {
  if (host_) host_->SetIcon(ico);
}

bool CWindowWnd::PostMsg(UINT msg, WPARAM w, LPARAM l) {
  // The task holds its own reference to the flag, so it can still be read after the window is
  // gone, and the message is then dropped. The flag is a plain bool, so destroy the window on the
  // UI thread.
  std::shared_ptr<bool> alive = alive_;
  UiLoop::Instance().Post([this, alive, msg, w, l] {
    if (*alive) HandleMessage(msg, w, l);
  });
  return true;
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM w, LPARAM l) {
  (void)l;
  if (msg == kMsgSysCommand && w == kSysCmdMinimize && host_) host_->Minimize();
  // Goes back through the virtual HandleMessage, so a derived class's close handling runs here
  // too.
  if (msg == kMsgSysCommand && w == kSysCmdClose) SendMsg(kMsgClose);
  if (msg == kMsgDestroy) OnFinalMessage();
  return 0;
}

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  paint_manager_.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == L"click") OnClick(msg);
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR pstrClass) {
  (void)pstrClass;
  return nullptr;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, BOOL& handled) {
  (void)msg;
  (void)w;
  (void)l;
  handled = 0;
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT msg, WPARAM w, LPARAM l, BOOL& handled) {
  (void)msg;
  (void)w;
  (void)l;
  handled = 1;
  if (host_) {
    host_->Show(false, false);
    SendMsg(kMsgDestroy);
  }
  return 0;
}

void WindowImplBase::OnSkinLoadFailed() {
  ShowErrorBox(GetWindowClassName(), L"Failed to load the skin: " + GetSkinFile());
  std::exit(1);
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM w, LPARAM l) {
  BOOL handled = 0;
  LRESULT result = HandleCustomMessage(msg, w, l, handled);
  if (handled) return result;
  // A custom handler that sets handled has already kept the close from getting here. If OnClose
  // leaves handled at 0, the base does nothing with this message, so the window stays open.
  if (msg == kMsgClose) {
    result = OnClose(msg, w, l, handled);
    if (handled) return result;
  }
  return CWindowWnd::HandleMessage(msg, w, l);
}

std::shared_ptr<SkinSource> WindowImplBase::OpenSkinSource(UILIB_RESOURCETYPE type) {
  switch (type) {
    case UILIB_FILE:
      return SkinSource::FromFolder(GetSkinFolder());
    case UILIB_ZIP:
      return SkinSource::FromZipFile(join_folder(GetSkinFolder(), GetZIPFileName()));
    case UILIB_RESOURCE:
    case UILIB_ZIPRESOURCE:
      // The ID is cut to 16 bits, so it must not exceed 65535.
      return SkinSource::FromZipMemory(
          CPaintManagerUI::FindProgramResource(L"ZIPRES", static_cast<uint16_t>(GetResourceID())));
    case UILIB_NONE:
      break;
  }
  return nullptr;
}

bool WindowImplBase::BuildFrom(UILIB_RESOURCETYPE type, UILIB_RESOURCETYPE image_fallback) {
  std::shared_ptr<SkinSource> source = OpenSkinSource(type);
  if (!source) return false;
  // The sources must be set before the builder runs. A fallback equal to the main type would only
  // open the same source twice, so none is passed.
  paint_manager_.SetSkinSource(source,
                               image_fallback == type ? nullptr : OpenSkinSource(image_fallback));
  CDialogBuilder builder;
  CControlUI* root = builder.Create(GetSkinFile(), this, &paint_manager_);
  return root != nullptr && paint_manager_.AttachDialog(root);
}

bool WindowImplBase::IsSkinUsable() {
  const std::set<CDuiString>& images = paint_manager_.GetImageReferences();
  return std::all_of(images.begin(), images.end(),
                     [&](const CDuiString& file) { return paint_manager_.HasImage(file); });
}

bool WindowImplBase::OnCreate() {
  // IsSkinUsable needs the image references of a built layout, hence the order.
  if (!BuildFrom(GetResourceType(), GetImageFallbackType()) || !IsSkinUsable()) {
    // The last resort is taken as it is.
    UILIB_RESOURCETYPE fallback = GetDefaultResourceType();
    if (fallback == UILIB_NONE || !BuildFrom(fallback, UILIB_NONE)) {
      // An override that returns makes Create fail before any host exists.
      OnSkinLoadFailed();
      return false;
    }
  }
  paint_manager_.AddNotifier(this);
  return true;
}

void WindowImplBase::OnHostCreated() {
  // The handlers may keep a raw pointer: host_ belongs to the base class, so it is destroyed after
  // paint_manager_.
  WindowHost* host = host_.get();
  paint_manager_.SetInvalidateHandler([host](const RECT& rect) { host->Invalidate(rect); });
  // The layout is in layout pixels: a new DPI resizes the window with it.
  paint_manager_.SetDpiChangeHandler([host](int old_dpi, int new_dpi) {
    SIZE size = host->GetSize();
    // Multiplying first keeps the fraction in integer arithmetic: 800 wide going from 96 to 144
    // DPI gives 1200, while 144 / 96 alone would round to 1.
    host->SetSize(size.cx * new_dpi / old_dpi, size.cy * new_dpi / old_dpi);
  });
  InitWindow();
}

}  // namespace DuiLib
