/*
 * Translates layout fonts and style flags into the canvas's own types and draws one text with
 * them. draw_text lays the text out first, because vertical placement needs the finished height,
 * then draws under a clip.
 */
#include "dui/ui_render.h"

namespace DuiLib {

TextFont text_font(const TFontInfo& font, int scale) {
  // Dividing by 100.0 keeps fractions: size 13 at scale 125 becomes 16.25.
  return TextFont{font.name, font.size * scale / 100.0, font.bold, font.italic, font.underline};
}

TextAlign text_align(UINT style) {
  // Centre wins when both bits are set; left has no bit and is what remains.
  return (style & kTextCenter)  ? TextAlign::kCenter
         : (style & kTextRight) ? TextAlign::kRight
                                : TextAlign::kLeft;
}

void draw_text(Canvas& canvas, const RECT& rect, const CDuiString& text, const TFontInfo& font,
               int scale, DWORD color, UINT style) {
  if (text.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  TextOptions options;
  options.width = rect.Width();
  // The single-line flag overrides word break.
  options.wrap = (style & kTextWordBreak) && !(style & kTextSingleLine);
  options.single_line = !options.wrap;
  options.ellipsis = (style & kTextEndEllipsis) != 0;
  options.align = text_align(style);
  std::unique_ptr<TextLayout> layout = canvas.LayoutText(text, text_font(font, scale), options);
  const int height = layout->GetSize().cy;
  double y = rect.top;
  // Text taller than rect starts above it: 30 pixels centred in 20 begin 5 higher, and the clip
  // cuts both ends.
  if (style & kTextVCenter)
    y = rect.top + (rect.Height() - height) / 2.0;
  else if (style & kTextBottom)
    y = rect.bottom - height;
  canvas.Save();
  canvas.Clip(rect);
  canvas.DrawLayout(*layout, rect.left, y, color);
  canvas.Restore();
}

}  // namespace DuiLib
