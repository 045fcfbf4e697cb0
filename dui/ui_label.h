// Text controls: a label draws one text in a layout font, colour and alignment.
#pragma once

#include "dui/ui_control.h"
#include "dui/ui_render.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  int GetFont() const { return font_; }
  void SetFont(int id);
  DWORD GetTextColor() const { return text_color_; }
  void SetTextColor(DWORD argb);
  UINT GetTextStyle() const { return text_style_; }
  void SetTextStyle(UINT style);

 protected:
  void PaintText(Canvas& canvas) override;

  int font_ = -1;
  DWORD text_color_ = 0xFF000000;
  DWORD disabled_text_color_ = 0xFFA7A6AA;
  // Centred on one line unless the layout says otherwise.
  UINT text_style_ = kTextCenter | kTextSingleLine;
  RECT text_padding_;
};

class CTextUI : public CLabelUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
