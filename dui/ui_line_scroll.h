// Where a text viewer comes to rest when the wheel scrolls it: at the top of a line, so that no
// line is cut at the top of the view. A notch of the wheel moves three lines; the parts of a
// notch that smooth scrolling (touchpads) sends add up until they make a whole line.
#pragma once

#include <vector>

namespace DuiLib {

class LineScroll {
 public:
  static constexpr int kLinesPerNotch = 3;

  // The tops of the text's lines in pixels, first line first, and the heights of the text and of
  // the view.
  void SetLines(std::vector<int> tops, int content_height, int view_height);
  int ContentHeight() const { return content_height_; }
  // The largest position: the end of the text at the bottom of the view.
  int Range() const;
  // The position after the wheel turned by delta (kWheelDelta a notch, positive down) from pos.
  int Wheel(int pos, int delta);

 private:
  std::vector<int> tops_;
  int content_height_ = 0;
  int view_height_ = 0;
  int pending_ = 0;  // the turn not yet spent on a whole line, in kWheelDelta a line
};

}  // namespace DuiLib
