/*
 * Joins one window's control tree to its host: sizes, DPI and mouse input come in, events go to
 * the controls, and rectangles to redraw go out through a handler. A new tree, size or DPI lays
 * out the root again and then invalidates; drawing waits until Paint is called. Images load on
 * first use, from the skin and then its fallback, and stay until the next skin. Timers, hover_ and
 * pressed_ hold plain control pointers, so a control has to pass through ReapObjects before its
 * memory goes.
 */
#include "dui/ui_paint_manager.h"

#include <algorithm>
#include <optional>
#include <string>

#include "dui/ui_control.h"
#include "dui/ui_image_limits.h"
#include "dui/ui_loop.h"
#include "host/resource.h"

namespace DuiLib {

namespace {

ResourceFinder g_resource_finder = &host::find_resource;

// The bytes of a PNG whose header announces a size within the limits.
std::optional<std::string> read_png(const SkinSource* source, const CDuiString& file) {
  if (source == nullptr) return std::nullopt;
  std::optional<std::string> bytes = source->Read(file);
  SIZE size;
  // The order matters: size is filled only when the header is read, and the limits are checked on
  // it before anything is decoded.
  if (!bytes || !read_png_size(*bytes, size) || !image_size_allowed(size)) return std::nullopt;
  return bytes;
}

std::unique_ptr<Image> decode_skin_png(const SkinSource* source, const CDuiString& file) {
  std::optional<std::string> bytes = read_png(source, file);
  return bytes ? decode_png(*bytes) : nullptr;
}

}  // namespace

void CPaintManagerUI::SetInstance(ResourceFinder finder) {
  // The finder is shared by all managers of the process; null brings back the host's own table.
  g_resource_finder = finder != nullptr ? finder : &host::find_resource;
}

std::span<const unsigned char> CPaintManagerUI::FindProgramResource(std::wstring_view type,
                                                                    uint16_t id) {
  return g_resource_finder(type, id);
}

CPaintManagerUI::CPaintManagerUI() {
  default_font_.name = L"微软雅黑";
  default_font_.size = 12;
}

CPaintManagerUI::~CPaintManagerUI() {
  // root_ is cleared first, so that a call back into the manager while the tree is being destroyed
  // finds no control through it.
  CControlUI* root = root_;
  root_ = nullptr;
  delete root;
  for (auto& [key, timer] : timers_) UiLoop::Instance().RemoveTimer(timer);
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (root == nullptr) return false;
  delete root_;
  hover_ = pressed_ = nullptr;
  root_ = root;
  root_->SetManager(this, nullptr);
  NeedUpdate();
  return true;
}

CControlUI* CPaintManagerUI::FindControl(const CDuiString& name) const {
  return root_ ? root_->FindControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT p) const {
  return root_ ? root_->FindControlAt(p) : nullptr;
}

bool CPaintManagerUI::IsInCaption(POINT p) const {
  // Left, top and right are margins from the window's edges, but bottom is a distance from the
  // top, with 0 for the full height. At 150 percent in a window 1200 wide, a caption of 0,0,100,40
  // covers x from 0 to 1050 and y from 0 to 60.
  RECT cap = ScaleRect(caption_);
  RECT area{cap.left, cap.top, client_size_.cx - cap.right,
            cap.bottom > 0 ? cap.bottom : client_size_.cy};
  // An all-zero caption means none; without this test its bottom of 0 would turn the whole window
  // into a caption.
  if (caption_ == RECT{} || !area.Contains(p)) return false;
  // Controls that answer the mouse (buttons) keep their clicks inside the caption.
  CControlUI* hit = FindControl(p);
  return hit == nullptr || hit->GetInterface(L"Button") == nullptr;
}

void CPaintManagerUI::SetClientSize(int cx, int cy) {
  // Compared after negative sizes become 0, so a repeated size costs no new layout.
  if (client_size_.cx == std::max(0, cx) && client_size_.cy == std::max(0, cy)) return;
  client_size_ = SIZE{std::max(0, cx), std::max(0, cy)};
  NeedUpdate();
}

void CPaintManagerUI::SetDPI(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  int old = dpi_;
  dpi_ = dpi;
  scaled_.Clear();
  // The handler runs with the new DPI set and before the layout, so the tree is laid out in the
  // size it chooses. NeedUpdate is still needed for a window whose size stays the same.
  if (on_dpi_change_) on_dpi_change_(old, dpi);
  NeedUpdate();
}

int CPaintManagerUI::ScaleValue(int value) const {
  // Zero and negative values pass unscaled. Positive ones round down but stay at least 1: at 125
  // percent 5 becomes 6, and at 75 percent a line of 1 stays 1 instead of vanishing.
  if (value <= 0) return value;
  return std::max(1, value * GetScale() / 100);
}

RECT CPaintManagerUI::ScaleRect(const RECT& rc) const {
  return RECT{ScaleValue(rc.left), ScaleValue(rc.top), ScaleValue(rc.right), ScaleValue(rc.bottom)};
}

void CPaintManagerUI::AddFont(int id, const TFontInfo& font) {
  fonts_[id] = font;
  Invalidate();
}

void CPaintManagerUI::SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline,
                                     bool italic) {
  default_font_ = TFontInfo{name, size, bold, underline, italic};
  Invalidate();
}

const TFontInfo& CPaintManagerUI::GetFont(int id) const {
  auto it = fonts_.find(id);
  return it == fonts_.end() ? default_font_ : it->second;
}

void CPaintManagerUI::AddDefaultAttributeList(const CDuiString& control_name,
                                              const CDuiString& list) {
  default_attributes_[control_name] = list;
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(const CDuiString& control_name) const {
  auto it = default_attributes_.find(control_name);
  return it == default_attributes_.end() ? CDuiString() : it->second;
}

void CPaintManagerUI::SetSkinSource(std::shared_ptr<SkinSource> source,
                                    std::shared_ptr<SkinSource> image_fallback) {
  source_ = std::move(source);
  image_fallback_ = std::move(image_fallback);
  init_size_ = SIZE{};
  caption_ = RECT{};
  layered_ = false;
  fonts_.clear();
  default_attributes_.clear();
  image_references_.clear();
  // Scaled copies were made from images_, so both caches have to be emptied together.
  scaled_.Clear();
  images_.clear();
}

// The fallback is asked only when the skin itself yields no decoded image. The cache owns the
// result, which stays valid until the next SetSkinSource.
const Image* CPaintManagerUI::GetImage(const CDuiString& file) {
  auto it = images_.find(file);
  if (it != images_.end()) return it->second.get();
  std::unique_ptr<Image> image = decode_skin_png(source_.get(), file);
  if (image == nullptr) image = decode_skin_png(image_fallback_.get(), file);
  // A missing image is remembered too, so a bad skin costs one read per file, not one per paint.
  return (images_[file] = std::move(image)).get();
}

bool CPaintManagerUI::HasImage(const CDuiString& file) const {
  auto it = images_.find(file);
  // A cached result settles it, a remembered miss included. Otherwise the file is read but not
  // decoded, and nothing is remembered.
  if (it != images_.end()) return it->second != nullptr;
  return read_png(source_.get(), file) || read_png(image_fallback_.get(), file);
}

bool CPaintManagerUI::DrawImage(Canvas& canvas, const TImageDrawUI& draw, const RECT& rect) {
  const Image* image = GetImage(draw.file);
  if (image == nullptr) return false;
  draw_image(canvas, *image, rect, draw, GetScale(), &scaled_);
  return true;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse_ms) {
  if (control == nullptr) return false;
  // Without this, a second call with the same id would overwrite the entry and leave the old loop
  // timer running with nothing to stop it by.
  KillTimer(control, id);
  // The callback holds the bare control pointer, so the timer must be killed before the control
  // goes.
  timers_[{control, id}] = UiLoop::Instance().AddTimer(elapse_ms, [control, id] {
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = control;
    event.wParam = id;
    control->Event(event);
  });
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  auto it = timers_.find({control, id});
  if (it == timers_.end()) return false;
  UiLoop::Instance().RemoveTimer(it->second);
  timers_.erase(it);
  return true;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == control) {
      UiLoop::Instance().RemoveTimer(it->second);
      // erase answers the next entry; the erased iterator may not be advanced.
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool CPaintManagerUI::HasTimer(CControlUI* control, UINT id) const {
  return timers_.count({control, id}) != 0;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  // A notifier added twice is kept once and so hears each message once.
  if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end())
    notifiers_.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM w, LPARAM l) {
  TNotifyUI msg{type, control, w, l};
  // A copy: a handler may add or remove notifiers.
  std::vector<INotifyUI*> targets = notifiers_;
  for (INotifyUI* target : targets) target->Notify(msg);
}

void CPaintManagerUI::SendMouse(CControlUI* control, int type, POINT p) {
  // Callers pass hover_ and pressed_ without testing them, so null is simply ignored.
  if (control == nullptr) return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = p;
  control->Event(event);
}

void CPaintManagerUI::OnMouseMove(POINT p) {
  CControlUI* hit = FindControl(p);
  if (hit != hover_) {
    SendMouse(hover_, UIEVENT_MOUSELEAVE, p);
    hover_ = hit;
    SendMouse(hover_, UIEVENT_MOUSEENTER, p);
  }
  // While a press lasts, the pressed control gets the moves even when the pointer is over another
  // one, so a drag can go on outside it. Enter and leave still follow the pointer.
  SendMouse(pressed_ ? pressed_ : hover_, UIEVENT_MOUSEMOVE, p);
}

void CPaintManagerUI::OnMouseLeave() {
  SendMouse(hover_, UIEVENT_MOUSELEAVE, POINT{-1, -1});
  hover_ = nullptr;
}

void CPaintManagerUI::OnButtonDown(POINT p) {
  // A press may come without a move before it; this brings the hover up to date, so the control is
  // entered before it is pressed.
  OnMouseMove(p);
  pressed_ = FindControl(p);
  SendMouse(pressed_, UIEVENT_BUTTONDOWN, p);
}

void CPaintManagerUI::OnButtonUp(POINT p) {
  // The release goes to the control that took the press, wherever the pointer is now. pressed_ is
  // cleared before the event, so a handler that runs a nested loop or deletes the control leaves
  // no stale press.
  CControlUI* target = pressed_;
  pressed_ = nullptr;
  SendMouse(target, UIEVENT_BUTTONUP, p);
}

void CPaintManagerUI::OnWheel(POINT p, int delta) {
  CControlUI* target = FindControl(p);
  if (target == nullptr || delta == 0) return;
  TEventUI event;
  event.Type = UIEVENT_SCROLLWHEEL;
  event.pSender = target;
  event.ptMouse = p;
  // The direction goes into wParam and the distance into lParam: a delta of -40 arrives as 0 and
  // 40, one of 120 as 1 and 120.
  event.wParam = delta > 0 ? 1 : 0;
  event.lParam = delta > 0 ? delta : -delta;
  target->Event(event);
}

void CPaintManagerUI::Invalidate() {
  Invalidate(RECT{0, 0, client_size_.cx, client_size_.cy});
}

void CPaintManagerUI::Invalidate(const RECT& rect) {
  // Empty rectangles are dropped here, as is everything before a handler is set.
  if (on_invalidate_ && rect.Width() > 0 && rect.Height() > 0) on_invalidate_(rect);
}

void CPaintManagerUI::NeedUpdate() {
  // The count rises even when there is no tree or no area to lay out, so a host watching it may
  // look once too often but misses no layout.
  ++layout_count_;
  if (root_ != nullptr && client_size_.cx > 0 && client_size_.cy > 0)
    root_->SetPos(RECT{0, 0, client_size_.cx, client_size_.cy});
  Invalidate();
}

void CPaintManagerUI::Paint(Canvas& canvas) {
  // A layered window starts fully transparent, so what no control covers stays see-through; any
  // other starts opaque black.
  canvas.Clear(layered_ ? 0x00000000 : 0xFF000000);
  if (root_ != nullptr && root_->IsVisible()) root_->DoPaint(canvas);
}

int CPaintManagerUI::MessageLoop() {
  return UiLoop::Instance().Run();
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
  // The pointer is only compared, never followed, so a control may call this while it is being
  // destroyed.
  KillTimer(control);
  if (hover_ == control) hover_ = nullptr;
  if (pressed_ == control) pressed_ = nullptr;
}

}  // namespace DuiLib
