/*
 * Draws a button according to the mouse and turns a press and release on it into a "click"
 * notification. DoEvent moves state_ between normal, hot and pushed, SetState asks for a repaint
 * when it changes, and PaintStatusImage picks the matching image. captured_ remembers the press
 * apart from the look, so it outlasts the mouse leaving the button.
 */
#include "dui/ui_button.h"

#include "dui/ui_paint_manager.h"

namespace DuiLib {

CDuiString CButtonUI::GetClass() const {
  return L"ButtonUI";
}

void* CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"Button") return this;
  return CLabelUI::GetInterface(pstrName);
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"normalimage")
    normal_image_ = pstrValue;
  else if (name == L"hotimage")
    hot_image_ = pstrValue;
  else if (name == L"pushedimage")
    pushed_image_ = pstrValue;
  else if (name == L"disabledimage")
    disabled_image_ = pstrValue;
  else
    return CLabelUI::SetAttribute(pstrName, pstrValue);
  Invalidate();
}

void CButtonUI::SetState(State state) {
  if (state_ == state) return;
  state_ = state;
  Invalidate();
}

void CButtonUI::DoEvent(TEventUI& event) {
  if (!IsEnabled()) return CLabelUI::DoEvent(event);
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
      // With the press still held, coming back over the button shows it pushed again, not hot.
      SetState(captured_ ? kPushed : kHot);
      break;
    case UIEVENT_MOUSELEAVE:
      SetState(kNormal);
      break;
    case UIEVENT_BUTTONDOWN:
      captured_ = true;
      SetState(kPushed);
      break;
    case UIEVENT_BUTTONUP: {
      bool inside = pos_.Contains(event.ptMouse);
      // A release outside the button ends the press without a click.
      bool click = captured_ && inside;
      captured_ = false;
      SetState(inside ? kHot : kNormal);
      if (click && manager_ != nullptr) manager_->SendNotify(this, L"click");
      break;
    }
    default:
      CLabelUI::DoEvent(event);
  }
}

void CButtonUI::PaintStatusImage(Canvas& canvas) {
  const CDuiString* image = &normal_image_;
  // Disabled is tested first and so wins over pushed and hot; a state without an image of its own
  // falls back to the normal one.
  if (!IsEnabled() && !disabled_image_.empty())
    image = &disabled_image_;
  else if (state_ == kPushed && !pushed_image_.empty())
    image = &pushed_image_;
  else if (state_ == kHot && !hot_image_.empty())
    image = &hot_image_;
  if (!image->empty()) DrawImage(canvas, *image);
}

}  // namespace DuiLib
