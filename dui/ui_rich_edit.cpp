/*
 * Shows wrapped text through a window that scrolls over it. A change of text, font, size or scroll
 * bar leads to UpdateScrollRange, which gets the cached layout from Layout, hands its line tops to
 * lines_ and the resulting range to the bar, and clamps the position. Wheel turns and the bar's
 * callback both end in SetScrollPos, the one place that moves the text and the bar together.
 */
#include "dui/ui_rich_edit.h"

#include <algorithm>
#include <vector>

#include "dui/ui_attr.h"
#include "dui/ui_paint_manager.h"

namespace DuiLib {

CRichEditUI::CRichEditUI() {
  text_style_ = kTextLeft | kTextTop | kTextWordBreak;
}

CDuiString CRichEditUI::GetClass() const {
  return L"RichEditUI";
}

void* CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"RichEdit") return this;
  return CLabelUI::GetInterface(pstrName);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  CDuiString value(pstrValue);
  if (name == L"vscrollbar") {
    // Asking for the bar again keeps the existing one, with its attributes and range.
    if (attr::to_bool(value) && !vscroll_) {
      vscroll_ = std::make_unique<CScrollBarUI>();
      vscroll_->SetManager(manager_, this);
      vscroll_->SetOwnerScroll([this](int pos) { SetScrollPos(pos); });
      if (manager_ != nullptr)
        vscroll_->ApplyAttributeList(manager_->GetDefaultAttributeList(L"VScrollBar"));
    } else if (!attr::to_bool(value)) {
      vscroll_.reset();
    }
    // The bar takes width from the text, so adding or removing it means placing it and wrapping
    // the text again.
    SetPos(pos_);
  } else if (name == L"readonly") {
    read_only_ = attr::to_bool(value);
  } else if (name == L"wordwrap") {
    word_wrap_ = attr::to_bool(value);
    // Layout compares only width and scale, so a change of wrapping has to drop the cached layout
    // by hand.
    DropLayout();
    UpdateScrollRange();
  } else if (name == L"hscrollbar" || name == L"autohscroll" || name == L"autovscroll" ||
             name == L"multiline" || name == L"rich" || name == L"wantreturn") {
    // A read-only viewer: editing and horizontal scrolling switches have nothing to change.
  } else {
    // The base class goes first, so that the new layout is built from the values it has just
    // stored.
    CLabelUI::SetAttribute(pstrName, pstrValue);
    if (name == L"font" || name == L"textpadding" || name == L"align") {
      DropLayout();
      UpdateScrollRange();
    }
  }
}

void CRichEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CLabelUI::SetManager(manager, parent);
  if (vscroll_) vscroll_->SetManager(manager, this);
  // Fonts and scale come from the manager, so a layout made under the previous one cannot be kept.
  DropLayout();
}

void CRichEditUI::SetPos(const RECT& rc) {
  CLabelUI::SetPos(rc);
  if (vscroll_ && manager_ != nullptr) {
    int w = manager_->ScaleValue(vscroll_->GetFixedWidth());
    vscroll_->SetPos(RECT{rc.right - w, rc.top, rc.right, rc.bottom});
  }
  UpdateScrollRange();
}

void CRichEditUI::SetText(const CDuiString& text) {
  CLabelUI::SetText(text);
  DropLayout();
  // Set directly, yet the bar follows: UpdateScrollRange calls SetScrollPos, which tells the bar
  // before it compares positions.
  scroll_pos_ = 0;
  UpdateScrollRange();
}

RECT CRichEditUI::TextRect() const {
  RECT rc = pos_;
  if (manager_ == nullptr) return rc;
  RECT pad = manager_->ScaleRect(text_padding_);
  rc.left += pad.left;
  rc.top += pad.top;
  rc.right -= pad.right;
  rc.bottom -= pad.bottom;
  // The 2 extra pixels are a gap between text and bar, not scaled with the window.
  if (vscroll_) rc.right -= manager_->ScaleValue(vscroll_->GetFixedWidth()) + 2;
  return rc;
}

void CRichEditUI::DropLayout() {
  layout_.reset();
}

const TextLayout* CRichEditUI::Layout() {
  if (manager_ == nullptr || text_.empty()) return nullptr;
  const int width = TextRect().Width();
  // A new width or scale is noticed here, so SetPos needs no DropLayout, and moving the control
  // without resizing it reuses the layout.
  if (layout_ && width == layout_width_ && manager_->GetScale() == layout_scale_)
    return layout_.get();
  layout_width_ = width;
  layout_scale_ = manager_->GetScale();
  TextOptions options;
  // Without wrapping, the layout is given width 0 instead of the width of the rectangle.
  options.width = word_wrap_ ? width : 0;
  options.wrap = word_wrap_;
  options.align = text_align(text_style_);
  layout_ = layout_text(text_, text_font(manager_->GetFont(font_), layout_scale_), options);
  ++layouts_made_;
  return layout_.get();
}

int CRichEditUI::GetContentHeight() {
  const TextLayout* layout = Layout();
  return layout != nullptr ? layout->GetSize().cy : 0;
}

void CRichEditUI::UpdateScrollRange() {
  std::vector<int> tops;
  if (const TextLayout* layout = Layout()) tops = layout->GetLineTops();
  const int view = TextRect().Height();
  // lines_ must have the new lines before SetScrollPos runs, since that clamps against
  // lines_.Range(). Without a layout, the tops are empty and the height is 0.
  lines_.SetLines(std::move(tops), GetContentHeight(), view);
  if (vscroll_) vscroll_->SetScrollRange(lines_.Range(), view);
  // Shorter content pulls the position back: at 300 with a new range of 120 it becomes 120.
  SetScrollPos(std::min(scroll_pos_, lines_.Range()));
}

void CRichEditUI::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, lines_.Range());
  // Comes before the early return, so the bar is brought in line even when the text does not move.
  // The bar's SetScrollPos does not call back, so this cannot loop.
  if (vscroll_) vscroll_->SetScrollPos(pos);
  if (pos == scroll_pos_) return;
  scroll_pos_ = pos;
  Invalidate();
}

void CRichEditUI::DoEvent(TEventUI& event) {
  // wParam gives the direction and lParam the size of the turn; an event without a positive size
  // counts as one kWheelDelta.
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // A viewer that is disabled against editing still scrolls: the notes must stay readable.
    const int turn = event.lParam > 0 ? static_cast<int>(event.lParam) : kWheelDelta;
    SetScrollPos(lines_.Wheel(scroll_pos_, event.wParam ? turn : -turn));
    return;
  }
  CLabelUI::DoEvent(event);
}

CControlUI* CRichEditUI::FindControlAt(POINT p) {
  if (!IsVisible() || !pos_.Contains(p)) return nullptr;
  // The bar is asked first because it lies inside this control's rectangle; otherwise its clicks
  // and drags would land on the text.
  if (vscroll_ && vscroll_->GetPos().Contains(p)) return vscroll_.get();
  return this;
}

void CRichEditUI::PaintText(Canvas& canvas) {
  const TextLayout* layout = Layout();
  if (layout == nullptr) return;
  RECT rc = TextRect();
  canvas.Save();
  canvas.Clip(rc);
  // The whole layout is shifted up by the scroll position, and the clip hides the lines outside
  // the text rectangle.
  canvas.DrawLayout(*layout, rc.left, rc.top - scroll_pos_, text_color_);
  canvas.Restore();
}

void CRichEditUI::PaintStatusImage(Canvas& canvas) {
  // The bar is painted from here, just as SetPos places it and FindControlAt finds it.
  if (vscroll_) vscroll_->DoPaint(canvas);
}

}  // namespace DuiLib
