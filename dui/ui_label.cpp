/*
 * Labels turn layout attributes into a font id, colours and a set of style bits, and draw their
 * text from them. SetAttribute parses the strings and hands most values to the setters, which
 * store them and invalidate; a name it does not know goes on to the base control. PaintText reads
 * this state at each paint and asks the manager for the font and the scale, so without a manager
 * nothing is drawn.
 */
#include "dui/ui_label.h"

#include "dui/ui_attr.h"
#include "dui/ui_paint_manager.h"

namespace DuiLib {

CDuiString CLabelUI::GetClass() const {
  return L"LabelUI";
}

void* CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"Label") return this;
  return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetFont(int id) {
  font_ = id;
  Invalidate();
}

void CLabelUI::SetTextColor(DWORD argb) {
  text_color_ = argb;
  Invalidate();
}

void CLabelUI::SetTextStyle(UINT style) {
  text_style_ = style;
  Invalidate();
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  CDuiString value(pstrValue);
  constexpr UINT kHorizontal = kTextCenter | kTextRight;
  constexpr UINT kVertical = kTextVCenter | kTextBottom;
  if (name == L"font") {
    SetFont(attr::to_int(value, -1));
  } else if (name == L"textcolor") {
    SetTextColor(attr::to_color(value));
  } else if (name == L"disabledtextcolor") {
    disabled_text_color_ = attr::to_color(value);
  } else if (name == L"align") {
    UINT h = value == L"left" ? kTextLeft : value == L"right" ? kTextRight : kTextCenter;
    // The centre and right bits are cleared before the new one goes in, so vertical alignment,
    // ellipsis and wrapping survive. An unknown value centres.
    SetTextStyle((text_style_ & ~kHorizontal) | h);
  } else if (name == L"valign") {
    UINT v = value == L"top" ? kTextTop : value == L"bottom" ? kTextBottom : kTextVCenter;
    SetTextStyle((text_style_ & ~kVertical) | v);
  } else if (name == L"endellipsis") {
    SetTextStyle(attr::to_bool(value) ? text_style_ | kTextEndEllipsis
                                      : text_style_ & ~kTextEndEllipsis);
  } else if (name == L"wordbreak") {
    // Wrapping and single line exclude each other: each branch sets one bit and clears the other.
    SetTextStyle(attr::to_bool(value) ? (text_style_ | kTextWordBreak) & ~kTextSingleLine
                                      : (text_style_ & ~kTextWordBreak) | kTextSingleLine);
  } else if (name == L"textpadding") {
    text_padding_ = attr::to_rect(value);
    Invalidate();
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CLabelUI::PaintText(Canvas& canvas) {
  if (manager_ == nullptr || text_.empty()) return;
  // Padding is in layout pixels, pos_ in device pixels, so only the padding is scaled: at 144 DPI
  // a left padding of 10 moves the text in by 15.
  RECT pad = manager_->ScaleRect(text_padding_);
  RECT rc{pos_.left + pad.left, pos_.top + pad.top, pos_.right - pad.right,
          pos_.bottom - pad.bottom};
  draw_text(canvas, rc, text_, manager_->GetFont(font_), manager_->GetScale(),
            IsEnabled() ? text_color_ : disabled_text_color_, text_style_);
}

CDuiString CTextUI::GetClass() const {
  return L"TextUI";
}

void* CTextUI::GetInterface(LPCTSTR pstrName) {
  // A text control answers to Text here and, through the label, to Label too.
  if (CDuiString(pstrName) == L"Text") return this;
  return CLabelUI::GetInterface(pstrName);
}

}  // namespace DuiLib
