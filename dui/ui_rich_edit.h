// A read-only rich edit: multi-line text with word wrap in a layout font, scrolled vertically by
// the mouse wheel, with an optional vertical scroll bar styled by "VScrollBar".
#pragma once

#include <memory>

#include "dui/ui_canvas.h"
#include "dui/ui_label.h"
#include "dui/ui_line_scroll.h"
#include "dui/ui_scrollbar.h"

namespace DuiLib {

class CRichEditUI : public CLabelUI {
 public:
  CRichEditUI();
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
  void SetPos(const RECT& rc) override;
  void SetText(const CDuiString& text) override;
  void DoEvent(TEventUI& event) override;
  CControlUI* FindControlAt(POINT p) override;

  bool IsReadOnly() const { return read_only_; }
  CScrollBarUI* GetVerticalScrollBar() const { return vscroll_.get(); }
  int GetScrollPos() const { return scroll_pos_; }
  void SetScrollPos(int pos);
  // Height of the wrapped text in device pixels.
  int GetContentHeight();
  // How often the text was laid out (wrapped into lines) so far.
  int GetLayoutCount() const { return layouts_made_; }

 protected:
  void PaintText(Canvas& canvas) override;
  void PaintStatusImage(Canvas& canvas) override;

 private:
  RECT TextRect() const;
  // The text laid out for the width of its rectangle, kept until the text, the font, the scale
  // or the width changes: long notes take milliseconds to wrap.
  const TextLayout* Layout();
  void DropLayout();
  void UpdateScrollRange();

  bool read_only_ = true;
  bool word_wrap_ = true;
  int scroll_pos_ = 0;
  std::unique_ptr<CScrollBarUI> vscroll_;
  std::unique_ptr<TextLayout> layout_;
  int layout_width_ = 0;
  int layout_scale_ = 0;
  int layouts_made_ = 0;
  LineScroll lines_;
};

}  // namespace DuiLib
