// Text in the layout's fonts, as the controls draw it: a font at the window's scale, and a text
// style that places one text in a rectangle.
#pragma once

#include "dui/ui_base.h"
#include "dui/ui_canvas.h"

namespace DuiLib {

struct TFontInfo {
  CDuiString name;
  int size = 12;  // pixels at 96 DPI, like a LOGFONT height
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

// Text style flags, numbered as the Win32 DrawText flags that layouts were written for; names of
// their own, since windows.h defines the system's as macros.
inline constexpr UINT kTextLeft = 0x0;
inline constexpr UINT kTextCenter = 0x1;
inline constexpr UINT kTextRight = 0x2;
inline constexpr UINT kTextTop = 0x0;
inline constexpr UINT kTextVCenter = 0x4;
inline constexpr UINT kTextBottom = 0x8;
inline constexpr UINT kTextWordBreak = 0x10;
inline constexpr UINT kTextSingleLine = 0x20;
inline constexpr UINT kTextEndEllipsis = 0x8000;

// font at scale percent.
TextFont text_font(const TFontInfo& font, int scale);
TextAlign text_align(UINT style);
// Draws text inside rect (device pixels) as style places it; nothing of it outside rect.
void draw_text(Canvas& canvas, const RECT& rect, const CDuiString& text, const TFontInfo& font,
               int scale, DWORD color, UINT style);

}  // namespace DuiLib
