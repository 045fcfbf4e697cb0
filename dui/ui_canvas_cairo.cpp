/*
 * Draws pictures and text through cairo and pango behind the interfaces of ui_canvas.h. A picture
 * wraps a cairo image surface, a laid-out text wraps a PangoLayout, and a canvas wraps a cairo
 * context, where clip, scale and layers are kept. Canvas text and text laid out apart from a
 * canvas meet in finish_layout, which sets font, width and alignment before anything is measured.
 * Images, layouts and canvases are cast back to this backend's classes without a check, so objects
 * of another backend must not be passed in.
 */
#include "dui/ui_canvas_cairo.h"

#include <pango/pangocairo.h>

#include <cstring>

#include "dui/ui_font_fontconfig.h"
#include "host/text.h"

namespace DuiLib {

namespace {

// Owns one reference to the surface and drops it on destruction; copying is deleted because two
// owners would release the same reference twice.
class CairoImage : public Image {
 public:
  explicit CairoImage(cairo_surface_t* surface) : surface_(surface) {}
  ~CairoImage() override { cairo_surface_destroy(surface_); }
  CairoImage(const CairoImage&) = delete;
  CairoImage& operator=(const CairoImage&) = delete;

  SIZE GetSize() const override {
    return SIZE{cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
  }
  std::vector<uint32_t> ReadPixels() const override {
    // Drawing still pending on the surface has to reach its memory before that memory is read
    // directly.
    cairo_surface_flush(surface_);
    const SIZE size = GetSize();
    std::vector<uint32_t> pixels(size_t(size.cx) * size_t(size.cy));
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // Copied row by row because cairo's stride may be larger than width * 4, while the returned
    // vector has no gaps between rows.
    for (int y = 0; y < size.cy; ++y)
      std::memcpy(&pixels[size_t(y) * size_t(size.cx)], data + size_t(y) * size_t(stride),
                  size_t(size.cx) * 4);
    return pixels;
  }
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

// Owns the PangoLayout reference it is given; x_offset_ is added by DrawLayout and is not part of
// GetSize.
class PangoTextLayout : public TextLayout {
 public:
  // x_offset: where the text starts in the width it was laid out in, when pango does not align it.
  PangoTextLayout(PangoLayout* layout, double x_offset) : layout_(layout), x_offset_(x_offset) {}
  ~PangoTextLayout() override { g_object_unref(layout_); }
  PangoTextLayout(const PangoTextLayout&) = delete;
  PangoTextLayout& operator=(const PangoTextLayout&) = delete;

  SIZE GetSize() const override {
    SIZE size;
    pango_layout_get_pixel_size(layout_, &size.cx, &size.cy);
    return size;
  }
  std::vector<int> GetLineTops() const override {
    std::vector<int> tops;
    PangoLayoutIter* line = pango_layout_get_iter(layout_);
    // Pango gives even an empty text one line, so the body may run before the first test.
    do {
      PangoRectangle extent;
      pango_layout_iter_get_line_extents(line, nullptr, &extent);
      // Extents come in Pango units, 1024 to a pixel: a line starting at 19968 units (19.5 pixels)
      // is reported at 19.
      tops.push_back(PANGO_PIXELS_FLOOR(extent.y));
    } while (pango_layout_iter_next_line(line));
    pango_layout_iter_free(line);
    return tops;
  }
  PangoLayout* layout() const { return layout_; }
  double x_offset() const { return x_offset_; }

 private:
  PangoLayout* layout_;
  double x_offset_;
};

// Cairo takes unpremultiplied channels from 0 to 1: 0x80FF0000 becomes red 1.0 at alpha 128 / 255,
// about 0.5.
void set_source_color(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

cairo_filter_t cairo_filter(ImageFilter filter) {
  switch (filter) {
    case ImageFilter::kNearest:
      return CAIRO_FILTER_NEAREST;
    case ImageFilter::kBilinear:
      return CAIRO_FILTER_BILINEAR;
    case ImageFilter::kBest:
      break;
  }
  return CAIRO_FILTER_GOOD;
}

PangoAlignment pango_alignment(TextAlign align) {
  switch (align) {
    case TextAlign::kCenter:
      return PANGO_ALIGN_CENTER;
    case TextAlign::kRight:
      return PANGO_ALIGN_RIGHT;
    case TextAlign::kLeft:
      break;
  }
  return PANGO_ALIGN_LEFT;
}

// Takes layout over; fonts of layouts name Windows families, which resolve to an installed face
// that covers Chinese text (ui_font_fontconfig.h).
std::unique_ptr<TextLayout> finish_layout(PangoLayout* layout, const CDuiString& text,
                                          const TextFont& font, const TextOptions& options) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, installed_family(font.family).c_str());
  // An absolute size is in device units rather than points, so no screen resolution enters: 12
  // pixels are passed as 12288.
  pango_font_description_set_absolute_size(desc, font.pixel_size * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  // The layout keeps its own copy of the description.
  pango_font_description_free(desc);
  const std::string utf8 = host::wide_to_utf8(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    // A new attribute spans the whole text, and the list takes it over; the layout holds its own
    // reference to the list, so ours is dropped below.
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_single_paragraph_mode(layout, options.single_line);
  // Without a width Pango keeps its default of -1: nothing is wrapped or cut, and lines align to
  // the longest.
  if (options.width > 0) {
    pango_layout_set_width(layout, options.width * PANGO_SCALE);
    if (options.wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  if (options.ellipsis && options.single_line)
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout, pango_alignment(options.align));
  double x_offset = 0;
  // This query makes Pango lay the text out, so it must follow the text, font, width and ellipsis
  // settings. It is false for an ellipsized layout, which therefore keeps its width.
  if (options.single_line && !options.wrap && pango_layout_is_wrapped(layout)) {
    // Pango breaks whatever is wider than its width; a line that must stay one is aligned here.
    pango_layout_set_width(layout, -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Negative when the line is too long: 130 pixels in a width of 100 leave -30, so centred text
    // starts at -15, right-aligned text at -30 and left-aligned text at 0.
    const double room = options.width - double(logical.width) / PANGO_SCALE;
    x_offset = options.align == TextAlign::kCenter  ? room / 2
               : options.align == TextAlign::kRight ? room
                                                    : 0;
  }
  return std::make_unique<PangoTextLayout>(layout, x_offset);
}

class CairoCanvas : public Canvas {
 public:
  // Takes a reference of its own, so the caller keeps its reference and may drop it at once, as
  // make_canvas does.
  explicit CairoCanvas(cairo_t* cr) : cr_(cairo_reference(cr)) {}
  ~CairoCanvas() override { cairo_destroy(cr_); }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void Save() override { cairo_save(cr_); }
  void Restore() override { cairo_restore(cr_); }
  void Clip(const RECT& rect) override {
    cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    // Intersects with the present clip and also empties the path; only Restore, or the end of a
    // layer, widens the clip again.
    cairo_clip(cr_);
  }
  RectF GetClipBounds() const override {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return RectF{x1, y1, x2 - x1, y2 - y1};
  }
  void Scale(double sx, double sy) override { cairo_scale(cr_, sx, sy); }

  void Clear(DWORD argb) override {
    // The saved state brings the former operator back; otherwise later drawing would go on
    // replacing pixels instead of blending.
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    set_source_color(cr_, argb);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
  void FillRect(const RECT& rect, DWORD argb) override {
    set_source_color(cr_, argb);
    cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr_);
  }

  // A group also saves the graphics state, and popping it restores it, so a clip or scale set
  // inside the layer ends with it.
  void PushLayer() override { cairo_push_group(cr_); }
  void PopLayer(int alpha) override {
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
  }

  void DrawImage(const Image& image, const RectF& source, const RectF& dest, ImageFilter filter,
                 int alpha) override {
    // Empty parts draw nothing, which also keeps the divisions below from dividing by zero.
    if (source.width <= 0 || source.height <= 0 || dest.width <= 0 || dest.height <= 0) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, dest.x, dest.y, dest.width, dest.height);
    // The padded source has no end, so this clip alone keeps the paint inside dest.
    cairo_clip(cr_);
    cairo_surface_t* surface = static_cast<const CairoImage&>(image).surface();
    if (dest.width == source.width && dest.height == source.height) {
      // Pixel for pixel (every frame of the animation): no scale to pass through.
      cairo_set_source_surface(cr_, surface, dest.x - source.x, dest.y - source.y);
    } else {
      // Moves before scaling, so that dest.x is not scaled itself: source x 8, width 10 onto dest
      // x 100, width 20 doubles, taking image column 8 to 100 and 18 to 120.
      cairo_translate(cr_, dest.x, dest.y);
      cairo_scale(cr_, dest.width / source.width, dest.height / source.height);
      cairo_set_source_surface(cr_, surface, -source.x, -source.y);
    }
    // Extend and filter belong to the pattern that setting the source has just created, so they
    // must be set after it.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), cairo_filter(filter));
    if (alpha >= 255)
      cairo_paint(cr_);
    else
      cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
  }

  std::unique_ptr<TextLayout> LayoutText(const CDuiString& text, const TextFont& font,
                                         const TextOptions& options) override {
    // Laid out with the target's font options (a window's hinting and anti-aliasing).
    return finish_layout(pango_cairo_create_layout(cr_), text, font, options);
  }
  void DrawLayout(const TextLayout& layout, double x, double y, DWORD argb) override {
    const auto& text = static_cast<const PangoTextLayout&>(layout);
    set_source_color(cr_, argb);
    cairo_move_to(cr_, x + text.x_offset(), y);
    pango_cairo_show_layout(cr_, text.layout());
  }

 private:
  cairo_t* cr_;
};

struct ByteReader {
  std::string_view bytes;
  size_t pos = 0;
};

cairo_status_t read_png_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<ByteReader*>(closure);
  // pos never passes the end, so the subtraction cannot wrap. With 10 bytes, 8 of them read, a
  // request for 4 fails and copies nothing, which ends the decoding of a truncated PNG.
  if (reader->bytes.size() - reader->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->pos, length);
  reader->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// nullptr for a surface in an error state, which cairo hands out instead of none.
std::unique_ptr<Image> take_surface(cairo_surface_t* surface) {
  // On success the image takes the surface over; otherwise it is released here.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    return std::make_unique<CairoImage>(surface);
  cairo_surface_destroy(surface);
  return nullptr;
}

}  // namespace

std::unique_ptr<Canvas> make_cairo_canvas(cairo_t* cr) {
  return std::make_unique<CairoCanvas>(cr);
}

std::unique_ptr<Image> decode_png(std::string_view bytes) {
  ByteReader reader{bytes};
  // Cairo reads the stream within this call, so the local reader and the caller's bytes need not
  // live longer.
  return take_surface(cairo_image_surface_create_from_png_stream(&read_png_bytes, &reader));
}

std::unique_ptr<Image> make_image(SIZE size) {
  // Cairo clears a new image surface to zero, which makes it transparent; a size it rejects ends
  // as nullptr.
  return take_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy));
}

std::unique_ptr<Canvas> make_canvas(Image& image) {
  cairo_t* cr = cairo_create(static_cast<CairoImage&>(image).surface());
  auto canvas = std::make_unique<CairoCanvas>(cr);
  // The canvas already holds its own reference; without this call the context would never be
  // freed.
  cairo_destroy(cr);
  return canvas;
}

std::unique_ptr<TextLayout> layout_text(const CDuiString& text, const TextFont& font,
                                        const TextOptions& options) {
  // Created at the first call and kept until exit. It is tied to no target, so a window's font
  // options do not enter, unlike in LayoutText.
  static PangoContext* const context =
      pango_font_map_create_context(pango_cairo_font_map_get_default());
  return finish_layout(pango_layout_new(context), text, font, options);
}

bool save_png(const Image& image, const std::string& path) {
  return cairo_surface_write_to_png(static_cast<const CairoImage&>(image).surface(),
                                    path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace DuiLib
