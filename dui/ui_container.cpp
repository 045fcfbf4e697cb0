/*
 * Keeps a list of owned child controls and passes placement, painting, hit testing and name lookup
 * down to them. SetPos places the floating children itself and leaves the others to the virtual
 * LayoutFlow, so a kind of container can change the arrangement without touching the rest. Hidden
 * children are skipped in layout and painting, which is how the tab layout shows one page. Child
 * order matters: painting runs forward and hit testing backward, so the child drawn last is found
 * first.
 */
#include "dui/ui_container.h"

#include <algorithm>

#include "dui/ui_attr.h"
#include "dui/ui_canvas.h"
#include "dui/ui_paint_manager.h"

namespace DuiLib {

// Deletes each entry, so a control must be in one container only, and only once.
CContainerUI::~CContainerUI() {
  for (CControlUI* item : items_) delete item;
}

CDuiString CContainerUI::GetClass() const {
  return L"ContainerUI";
}

void* CContainerUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"Container") return this;
  return CControlUI::GetInterface(pstrName);
}

// The manager may still be null here; a later SetManager on this container reaches the children
// added before it.
bool CContainerUI::Add(CControlUI* control) {
  if (control == nullptr) return false;
  items_.push_back(control);
  control->SetManager(manager_, this);
  NeedParentUpdate();
  return true;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  return (index >= 0 && index < GetCount()) ? items_[index] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[i] == control) return i;
  return -1;
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI::SetManager(manager, parent);
  for (CControlUI* item : items_) item->SetManager(manager, this);
}

// Offset and size are scaled, the parent's edges are not. If scaling doubles values, rc.left 100
// with offset 10 and width 50 gives left 120 and right 220. A width or height of 0 stretches the
// child to the far edge of rc.
RECT CContainerUI::FloatPos(CControlUI* child, const RECT& rc) const {
  if (manager_ == nullptr) return rc;
  SIZE xy = child->GetFixedXY();
  RECT out;
  out.left = rc.left + manager_->ScaleValue(xy.cx);
  out.top = rc.top + manager_->ScaleValue(xy.cy);
  out.right = child->GetFixedWidth() > 0 ? out.left + manager_->ScaleValue(child->GetFixedWidth())
                                         : rc.right;
  out.bottom = child->GetFixedHeight() > 0 ? out.top + manager_->ScaleValue(child->GetFixedHeight())
                                           : rc.bottom;
  return out;
}

void CContainerUI::LayoutFlow(const RECT& rc) {
  for (CControlUI* item : items_)
    if (!item->IsFloat() && item->IsVisible()) item->SetPos(rc);
}

void CContainerUI::SetPos(const RECT& rc) {
  CControlUI::SetPos(rc);
  for (CControlUI* item : items_)
    if (item->IsFloat() && item->IsVisible()) item->SetPos(FloatPos(item, rc));
  LayoutFlow(rc);
}

void CContainerUI::DoPaint(Canvas& canvas) {
  CControlUI::DoPaint(canvas);
  canvas.Save();
  // The clip keeps children inside this container; Restore lifts it again so that siblings painted
  // later are not cut.
  canvas.Clip(pos_);
  // Only what lies in the part being drawn again (an animation's frame, a changed text).
  const RectF clip = canvas.GetClipBounds();
  const double x1 = clip.x, y1 = clip.y, x2 = clip.x + clip.width, y2 = clip.y + clip.height;
  for (CControlUI* item : items_) {
    const RECT& rc = item->GetPos();
    // Strict comparisons leave out a child that only touches the clip: one ending at 50 is skipped
    // when the clip starts at 50.
    if (item->IsVisible() && rc.right > x1 && rc.left < x2 && rc.bottom > y1 && rc.top < y2)
      item->DoPaint(canvas);
  }
  canvas.Restore();
}

// A point outside the container never reaches its children. With mouse input off the container
// itself is passed over, but its children can still be hit.
CControlUI* CContainerUI::FindControlAt(POINT p) {
  if (!IsVisible() || !pos_.Contains(p)) return nullptr;
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (CControlUI* found = (*it)->FindControlAt(p)) return found;
  return mouse_enabled_ ? this : nullptr;
}

CControlUI* CContainerUI::FindControl(const CDuiString& name) {
  if (CControlUI* self = CControlUI::FindControl(name)) return self;
  for (CControlUI* item : items_)
    if (CControlUI* found = item->FindControl(name)) return found;
  return nullptr;
}

CDuiString CVerticalLayoutUI::GetClass() const {
  return L"VerticalLayoutUI";
}

void* CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"VerticalLayout") return this;
  return CContainerUI::GetInterface(pstrName);
}

// Two passes: the first adds up the fixed heights and counts the flexible children, the second
// places them. Both must skip the same children, or the shares would not match the space.
void CVerticalLayoutUI::LayoutFlow(const RECT& rc) {
  if (manager_ == nullptr) return;
  int fixed = 0, flexible = 0;
  for (CControlUI* item : items_) {
    if (item->IsFloat() || !item->IsVisible()) continue;
    if (item->GetFixedHeight() > 0)
      fixed += manager_->ScaleValue(item->GetFixedHeight());
    else
      ++flexible;
  }
  // Height 101 with one fixed child of 30 and two flexible ones gives 71 / 2 = 35 each, leaving
  // one pixel free at the bottom. When the fixed heights exceed the area, the share is 0.
  int share = flexible > 0 ? std::max(0, rc.Height() - fixed) / flexible : 0;
  int top = rc.top;
  for (CControlUI* item : items_) {
    if (item->IsFloat() || !item->IsVisible()) continue;
    int h = item->GetFixedHeight() > 0 ? manager_->ScaleValue(item->GetFixedHeight()) : share;
    int w = item->GetFixedWidth() > 0 ? manager_->ScaleValue(item->GetFixedWidth()) : rc.Width();
    item->SetPos(RECT{rc.left, top, rc.left + w, top + h});
    top += h;
  }
}

CDuiString CTabLayoutUI::GetClass() const {
  return L"TabLayoutUI";
}

void* CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"TabLayout") return this;
  return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* control) {
  if (!CContainerUI::Add(control)) return false;
  // The new page has the last index, so it shows only if that index is already the selected one.
  control->SetVisible(GetCount() - 1 == cur_sel_);
  return true;
}

bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  cur_sel_ = index;
  for (int i = 0; i < GetCount(); ++i) items_[i]->SetVisible(i == index);
  if (manager_ != nullptr) manager_->SendNotify(this, L"tabselect", index);
  return true;
}

// Takes the index without a range check or notification, because the attribute can arrive before
// the pages exist: with 1 stored, Add hides the first page and shows the second.
void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (CDuiString(pstrName) == L"selectedid") {
    int index = attr::to_int(pstrValue);
    cur_sel_ = index;
    for (int i = 0; i < GetCount(); ++i) items_[i]->SetVisible(i == index);
    return;
  }
  CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
