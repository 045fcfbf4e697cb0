#include "dui/ui_render.h"

#include "dui/ui_font.h"
#include "host/text.h"

namespace DuiLib {

namespace {

void set_text(PangoLayout* layout, const CDuiString& text, const TFontInfo& font, int scale,
              int width, bool wrap) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, installed_family(font.name).c_str());
  pango_font_description_set_absolute_size(desc, font.size * scale / 100.0 * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  std::string utf8 = host::wide_to_utf8(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  if (wrap && width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
}

}  // namespace

void set_source_color(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

void fill_rect(cairo_t* cr, const RECT& rect, DWORD argb) {
  set_source_color(cr, argb);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr);
}

PangoLayout* make_text_layout(cairo_t* cr, const CDuiString& text, const TFontInfo& font, int scale,
                              int width, bool wrap) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  set_text(layout, text, font, scale, width, wrap);
  return layout;
}

PangoLayout* make_kept_text_layout(const CDuiString& text, const TFontInfo& font, int scale,
                                   int width, bool wrap) {
  static PangoContext* const context =
      pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  set_text(layout, text, font, scale, width, wrap);
  return layout;
}

void draw_text(cairo_t* cr, const RECT& rect, const CDuiString& text, const TFontInfo& font,
               int scale, DWORD color, UINT style) {
  if (text.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  bool wrap = (style & DT_WORDBREAK) && !(style & DT_SINGLELINE);
  PangoLayout* layout = make_text_layout(cr, text, font, scale, rect.Width(), wrap);
  if (!wrap) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    if (style & DT_END_ELLIPSIS) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_width(layout, rect.Width() * PANGO_SCALE);
  pango_layout_set_alignment(layout, (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                     : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double y = rect.top;
  if (style & DT_VCENTER)
    y = rect.top + (rect.Height() - h) / 2.0;
  else if (style & DT_BOTTOM)
    y = rect.bottom - h;
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr);
  set_source_color(cr, color);
  cairo_move_to(cr, rect.left, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace DuiLib
