// A vertical scroll bar: a thumb image sized to the visible share, moved by its owner's scroll
// position. Layouts style it through the default attributes of "VScrollBar".
#pragma once

#include "dui/ui_control.h"

namespace DuiLib {

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoEvent(TEventUI& event) override;

  // range: scrollable pixels (content less view); page: visible pixels.
  void SetScrollRange(int range, int page);
  int GetScrollRange() const { return range_; }
  void SetScrollPos(int pos);
  int GetScrollPos() const { return scroll_pos_; }
  RECT GetThumbRect() const;

 protected:
  void PaintStatusImage(cairo_t* cr) override;

 private:
  int range_ = 0;
  int page_ = 0;
  int scroll_pos_ = 0;
  bool hot_ = false;
  CDuiString thumb_normal_;
  CDuiString thumb_hot_;
  CDuiString thumb_pushed_;
  CDuiString rail_image_;
};

}  // namespace DuiLib
