// A progress bar: value between min and max, back image (bkimage) and fore image covering the
// done share, horizontal or vertical; the fore image is stretched or cut.
#pragma once

#include "dui/ui_label.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  int GetValue() const { return value_; }
  void SetValue(int value);
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  void SetMinValue(int value);
  void SetMaxValue(int value);
  bool IsHorizontal() const { return horizontal_; }
  // The part of the control the fore image covers, in device pixels.
  RECT GetForeRect() const;

 protected:
  void PaintStatusImage(Canvas& canvas) override;

 private:
  int value_ = 0;
  int min_ = 0;
  int max_ = 100;
  bool horizontal_ = true;
  bool stretch_fore_ = false;
  CDuiString fore_image_;
};

}  // namespace DuiLib
