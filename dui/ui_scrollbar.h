// A vertical scroll bar: a thumb image sized to the visible share, moved by its owner's scroll
// position, or by the user dragging the thumb or clicking the track, which scrolls the owner.
// Layouts style it through the default attributes of "VScrollBar".
#pragma once

#include <functional>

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
  // Called with the new position when the user moves the bar; the owner scrolls to it.
  void SetOwnerScroll(std::function<void(int)> scroll) { owner_scroll_ = std::move(scroll); }

 protected:
  void PaintStatusImage(Canvas& canvas) override;

 private:
  void ScrollOwner(int pos);
  // The position whose thumb top lies at y (device pixels).
  int PosForThumbTop(int y) const;

  int range_ = 0;
  int page_ = 0;
  int scroll_pos_ = 0;
  bool hot_ = false;
  bool dragging_ = false;
  int drag_offset_ = 0;  // from the thumb's top to the pointer
  std::function<void(int)> owner_scroll_;
  CDuiString thumb_normal_;
  CDuiString thumb_hot_;
  CDuiString thumb_pushed_;
  CDuiString rail_image_;
};

}  // namespace DuiLib
