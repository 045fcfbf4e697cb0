#include "dui/ui_line_scroll.h"

#include <algorithm>

#include "dui/ui_base.h"

namespace DuiLib {

void LineScroll::SetLines(std::vector<int> tops, int content_height, int view_height) {
  tops_ = std::move(tops);
  content_height_ = content_height;
  view_height_ = view_height;
}

int LineScroll::Range() const {
  return std::max(0, content_height_ - view_height_);
}

int LineScroll::Wheel(int pos, int delta) {
  // A turn back the other way starts from a whole line.
  if ((pending_ > 0 && delta < 0) || (pending_ < 0 && delta > 0)) pending_ = 0;
  pending_ += delta * kLinesPerNotch;
  const int lines = pending_ / kWheelDelta;
  pending_ -= lines * kWheelDelta;
  if (lines == 0 || tops_.empty()) return std::clamp(pos, 0, Range());
  // The line at the top of the view, cut or not.
  const int top =
      static_cast<int>(std::upper_bound(tops_.begin(), tops_.end(), pos) - tops_.begin()) - 1;
  const bool cut = top >= 0 && tops_[top] < pos;
  int target = lines > 0 ? top + lines : top + lines + (cut ? 1 : 0);
  if (target >= static_cast<int>(tops_.size())) return Range();
  target = std::max(target, 0);
  return std::clamp(tops_[target], 0, Range());
}

}  // namespace DuiLib
