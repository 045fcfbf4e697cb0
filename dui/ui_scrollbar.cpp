/*
 * Converts between a scroll position and the place of a thumb on its track, in both directions.
 * User input goes through ScrollOwner to the owner's callback, and the thumb moves once the owner
 * answers with SetScrollPos. GetThumbRect is the common geometry for painting, hit testing and
 * dragging, so these stay in step.
 */
#include "dui/ui_scrollbar.h"

#include <algorithm>
#include <cstdint>

#include "dui/ui_attr.h"
#include "dui/ui_paint_manager.h"

namespace DuiLib {

CScrollBarUI::CScrollBarUI() {
  fixed_width_ = 16;
}

CDuiString CScrollBarUI::GetClass() const {
  return L"ScrollBarUI";
}

void* CScrollBarUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"ScrollBar") return this;
  return CControlUI::GetInterface(pstrName);
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"thumbnormalimage")
    thumb_normal_ = pstrValue;
  else if (name == L"thumbhotimage")
    thumb_hot_ = pstrValue;
  else if (name == L"thumbpushedimage")
    thumb_pushed_ = pstrValue;
  else if (name == L"bknormalimage" || name == L"railnormalimage")
    rail_image_ = pstrValue;
  else if (name == L"showbutton1" || name == L"showbutton2")
    return;  // this bar never draws arrow buttons
  else
    return CControlUI::SetAttribute(pstrName, pstrValue);
  // Reached only by the image attributes; the other branches return before it.
  Invalidate();
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      hot_ = event.Type == UIEVENT_MOUSEENTER;
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN: {
      if (range_ <= 0) return;
      RECT thumb = GetThumbRect();
      if (thumb.Contains(event.ptMouse)) {
        dragging_ = true;
        // Keeps the grabbed point under the pointer: pressed at 110 on a thumb whose top is 100,
        // the offset is 10, and a move to 150 asks for a top of 140.
        drag_offset_ = event.ptMouse.y - thumb.top;
        Invalidate();
      } else {
        // A click on the track moves one page towards the pointer.
        ScrollOwner(scroll_pos_ + (event.ptMouse.y < thumb.top ? -page_ : page_));
      }
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (dragging_) ScrollOwner(PosForThumbTop(event.ptMouse.y - drag_offset_));
      return;
    case UIEVENT_BUTTONUP:
      if (dragging_) {
        dragging_ = false;
        Invalidate();
      }
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

// The inverse of GetThumbRect. With a track of 200, page 200, range 800 and width 16 the thumb is
// 40 long and travels 160; a top 40 below the track's start gives (40 * 800 + 80) / 160 = 200,
// which GetThumbRect maps back to 40. The 64-bit product leaves room for long content.
int CScrollBarUI::PosForThumbTop(int y) const {
  RECT thumb = GetThumbRect();
  int travel = pos_.Height() - thumb.Height();
  // A thumb that fills the track has nowhere to go, and travel is the divisor below.
  if (travel <= 0) return 0;
  int offset = std::clamp(y - pos_.top, 0, travel);
  // Rounded, so that the thumb comes back to where the pointer put it.
  return static_cast<int>((static_cast<int64_t>(offset) * range_ + travel / 2) / travel);
}

void CScrollBarUI::ScrollOwner(int pos) {
  pos = std::clamp(pos, 0, range_);
  // With a callback set, the bar does not move itself: the owner decides and reports back.
  if (owner_scroll_)
    owner_scroll_(pos);
  else
    SetScrollPos(pos);
}

void CScrollBarUI::SetScrollRange(int range, int page) {
  range_ = std::max(0, range);
  page_ = std::max(0, page);
  // Clamps the old position to the new range.
  SetScrollPos(scroll_pos_);
  Invalidate();
}

// Does not call owner_scroll_, so an owner can use it from its own scrolling without recursion.
void CScrollBarUI::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, range_);
  if (pos == scroll_pos_) return;
  scroll_pos_ = pos;
  Invalidate();
}

RECT CScrollBarUI::GetThumbRect() const {
  int track = pos_.Height();
  // Gives a thumb of no height, and guarantees that the divisors below are above zero.
  if (range_ <= 0 || track <= 0) return RECT{pos_.left, pos_.top, pos_.right, pos_.top};
  // The length is the visible share of the track, but at least twice the bar's width so that it
  // can still be grabbed in long content. The next line limits it to the track: width 16 on a
  // track of 20 gives 20, not 32.
  int length = std::max(pos_.Width() * 2, track * page_ / (page_ + range_));
  length = std::min(length, track);
  int top = pos_.top + (track - length) * scroll_pos_ / range_;
  return RECT{pos_.left, top, pos_.right, top + length};
}

void CScrollBarUI::PaintStatusImage(Canvas& canvas) {
  // When everything fits, neither rail nor thumb is drawn, though the bar keeps its place.
  if (range_ <= 0) return;
  if (!rail_image_.empty()) DrawImage(canvas, rail_image_);
  RECT thumb = GetThumbRect();
  // Missing images fall back: a drag without a pushed image uses the hot one if the pointer is
  // over the bar, else the normal one.
  const CDuiString& image = (dragging_ && !thumb_pushed_.empty()) ? thumb_pushed_
                            : (hot_ && !thumb_hot_.empty())       ? thumb_hot_
                                                                  : thumb_normal_;
  if (!image.empty()) DrawImage(canvas, image, &thumb);
}

}  // namespace DuiLib
