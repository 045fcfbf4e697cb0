/*
 * Keeps a number within two bounds and paints it as a filled share of the control. The setters and
 * the attributes that carry numbers end in SetValue, which clamps and asks for a repaint; painting
 * takes the filled part from GetForeRect and draws the fore image there.
 */
#include "dui/ui_progress.h"

#include <algorithm>

#include "dui/ui_attr.h"
#include "dui/ui_canvas.h"

namespace DuiLib {

CDuiString CProgressUI::GetClass() const {
  return L"ProgressUI";
}

void* CProgressUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"Progress") return this;
  return CLabelUI::GetInterface(pstrName);
}

void CProgressUI::SetValue(int value) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow: with min 50 and max 20 the value becomes 50.
  value = std::clamp(value, min_, std::max(min_, max_));
  if (value_ == value) return;
  value_ = value;
  Invalidate();
}

void CProgressUI::SetMinValue(int value) {
  min_ = value;
  SetValue(value_);
  Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
  max_ = value;
  // A value cut by an earlier bound is not remembered: 150 set while max_ is 100 stays 100 after
  // max_ grows to 200, so raise the maximum first.
  SetValue(value_);
  Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  CDuiString value(pstrValue);
  if (name == L"value") {
    SetValue(attr::to_int(value));
  } else if (name == L"min") {
    SetMinValue(attr::to_int(value));
  } else if (name == L"max") {
    SetMaxValue(attr::to_int(value, 100));
  } else if (name == L"hor") {
    horizontal_ = attr::to_bool(value);
    Invalidate();
  } else if (name == L"isstretchfore") {
    stretch_fore_ = attr::to_bool(value);
    Invalidate();
  } else if (name == L"foreimage") {
    fore_image_ = value;
    Invalidate();
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
  }
}

RECT CProgressUI::GetForeRect() const {
  RECT rc = pos_;
  // An empty or reversed span covers nothing, and leaving here avoids a division by zero.
  if (max_ <= min_) return RECT{rc.left, rc.top, rc.left, rc.top};
  double share = double(value_ - min_) / double(max_ - min_);
  // Horizontal bars grow from the left, vertical ones from the bottom. Adding 0.5 rounds to the
  // nearest pixel: a share of 0.25 of 50 pixels is 12.5 and gives 13.
  if (horizontal_)
    rc.right = rc.left + static_cast<int>(rc.Width() * share + 0.5);
  else
    rc.top = rc.bottom - static_cast<int>(rc.Height() * share + 0.5);
  return rc;
}

void CProgressUI::PaintStatusImage(Canvas& canvas) {
  RECT fore = GetForeRect();
  if (fore_image_.empty() || fore.Width() <= 0 || fore.Height() <= 0) return;
  if (stretch_fore_) {
    DrawImage(canvas, fore_image_, &fore);
    return;
  }
  // The clip cuts the image at the edge of the done share instead of squeezing it in.
  canvas.Save();
  canvas.Clip(fore);
  DrawImage(canvas, fore_image_);
  canvas.Restore();
}

}  // namespace DuiLib
