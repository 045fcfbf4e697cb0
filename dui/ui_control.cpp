/*
 * Holds the state common to all controls and turns changes to it into requests to the manager.
 * Setters that affect layout go through NeedParentUpdate, those that affect only looks through
 * Invalidate; both do nothing until SetManager has supplied a manager, so a control can be set up
 * while detached. Attributes given by name end in the same setters or fields. Painting is split
 * into virtual steps that derived classes can replace one by one.
 */
#include "dui/ui_control.h"

#include "dui/ui_attr.h"
#include "dui/ui_canvas.h"
#include "dui/ui_image.h"
#include "dui/ui_paint_manager.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // The derived parts are already destroyed at this point, so a virtual call on this control would
  // run the version of this class.
  if (manager_ != nullptr) manager_->ReapObjects(this);
}

CDuiString CControlUI::GetClass() const {
  return L"ControlUI";
}

void* CControlUI::GetInterface(LPCTSTR pstrName) {
  return CDuiString(pstrName) == L"Control" ? this : nullptr;
}

void CControlUI::SetName(const CDuiString& name) {
  name_ = name;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  manager_ = manager;
  parent_ = parent;
}

void CControlUI::SetFloat(bool value) {
  float_ = value;
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE xy) {
  fixed_xy_ = xy;
  NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int width) {
  // Layouts read 0 as "no fixed size", so negative values are folded into it.
  fixed_width_ = width < 0 ? 0 : width;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int height) {
  fixed_height_ = height < 0 ? 0 : height;
  NeedParentUpdate();
}

void CControlUI::SetPos(const RECT& rc) {
  pos_ = rc;
  Invalidate();
}

void CControlUI::SetVisible(bool visible) {
  // Returning early on an unchanged value spares a layout update, which matters when a tab layout
  // sets all its pages on each selection.
  if (visible_ == visible) return;
  visible_ = visible;
  NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Invalidate();
}

void CControlUI::SetText(const CDuiString& text) {
  if (text_ == text) return;
  text_ = text;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD argb) {
  bk_color_ = argb;
  Invalidate();
}

void CControlUI::SetBkImage(const CDuiString& description) {
  if (bk_image_ == description) return;
  bk_image_ = description;
  Invalidate();
}

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  CDuiString value(pstrValue);
  if (name == L"name") {
    SetName(value);
  } else if (name == L"pos") {
    // The four edges become an offset and a size: left 10, top 20, right 110, bottom 50 gives
    // offset (10, 20), width 100, height 30. A right edge not beyond the left gives width 0,
    // meaning not fixed. Writing the fields directly asks for one update instead of three.
    RECT rc = attr::to_rect(value);
    fixed_xy_ = SIZE{rc.left, rc.top};
    fixed_width_ = rc.right > rc.left ? rc.right - rc.left : 0;
    fixed_height_ = rc.bottom > rc.top ? rc.bottom - rc.top : 0;
    NeedParentUpdate();
  } else if (name == L"float") {
    SetFloat(attr::to_bool(value));
  } else if (name == L"width") {
    SetFixedWidth(attr::to_int(value));
  } else if (name == L"height") {
    SetFixedHeight(attr::to_int(value));
  } else if (name == L"visible") {
    SetVisible(attr::to_bool(value));
  } else if (name == L"enabled") {
    SetEnabled(attr::to_bool(value));
  } else if (name == L"mouse") {
    mouse_enabled_ = attr::to_bool(value);
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"bkcolor") {
    SetBkColor(attr::to_color(value));
  } else if (name == L"bkimage") {
    SetBkImage(value);
  }
}

void CControlUI::ApplyAttributeList(const CDuiString& list) {
  // SetAttribute is virtual, so a list can also hold attributes of derived classes; for a repeated
  // name the later entry is applied last.
  for (const auto& [name, value] : attr::split_list(list))
    SetAttribute(name.c_str(), value.c_str());
}

void CControlUI::DoEvent(TEventUI& event) {
  // Only the wheel event climbs to the parent, step by step, until an override handles it or the
  // root is reached.
  if (parent_ != nullptr && event.Type == UIEVENT_SCROLLWHEEL) parent_->DoEvent(event);
}

void CControlUI::DoPaint(Canvas& canvas) {
  // Back to front: each step draws over the one before.
  PaintBkColor(canvas);
  PaintBkImage(canvas);
  PaintStatusImage(canvas);
  PaintText(canvas);
}

CControlUI* CControlUI::FindControlAt(POINT p) {
  return (IsVisible() && mouse_enabled_ && pos_.Contains(p)) ? this : nullptr;
}

CControlUI* CControlUI::FindControl(const CDuiString& name) {
  // Unnamed controls have an empty name, so an empty search must match nothing.
  return (!name.empty() && name == name_) ? this : nullptr;
}

void CControlUI::Invalidate() {
  if (manager_ != nullptr) manager_->Invalidate(pos_);
}

void CControlUI::PaintBkColor(Canvas& canvas) {
  if (bk_color_ != 0) canvas.FillRect(pos_, bk_color_);
}

void CControlUI::PaintBkImage(Canvas& canvas) {
  if (!bk_image_.empty()) DrawImage(canvas, bk_image_);
}

bool CControlUI::DrawImage(Canvas& canvas, const CDuiString& description, const RECT* area) {
  if (manager_ == nullptr) return false;
  TImageDrawUI draw = TImageDrawUI::Parse(description);
  if (!draw.valid) return false;
  RECT rect = area ? *area : pos_;
  // A destination in the description replaces area and is measured from the control's corner.
  // Unscaled, left 5 and right 25 in a control at left 100 become 105 and 125.
  if (!(draw.dest == RECT{})) {
    RECT d = manager_->ScaleRect(draw.dest);
    rect = RECT{pos_.left + d.left, pos_.top + d.top, pos_.left + d.right, pos_.top + d.bottom};
  }
  return manager_->DrawImage(canvas, draw, rect);
}

void CControlUI::NeedParentUpdate() {
  if (manager_ != nullptr) manager_->NeedUpdate();
}

}  // namespace DuiLib
