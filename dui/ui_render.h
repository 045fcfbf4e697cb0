// Text and colour drawing shared by the controls: pango layouts in the layout's fonts.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include "dui/ui_base.h"

namespace DuiLib {

struct TFontInfo {
  CDuiString name;
  int size = 12;  // pixels at 96 DPI, like a LOGFONT height
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

// Text style flags (Win32 DrawText numbering).
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

void set_source_color(cairo_t* cr, DWORD argb);
void fill_rect(cairo_t* cr, const RECT& rect, DWORD argb);

// A layout of text in font at scale percent, wrapped at width pixels when wrap is set (the caller
// unrefs it). Layout fonts name Windows families; they resolve to an installed face that covers
// Chinese text (ui_font.h).
PangoLayout* make_text_layout(cairo_t* cr, const CDuiString& text, const TFontInfo& font, int scale,
                              int width, bool wrap);
// The same for a layout that is kept and drawn on any cairo context later.
PangoLayout* make_kept_text_layout(const CDuiString& text, const TFontInfo& font, int scale,
                                   int width, bool wrap);
void draw_text(cairo_t* cr, const RECT& rect, const CDuiString& text, const TFontInfo& font,
               int scale, DWORD color, UINT style);

}  // namespace DuiLib
