#include "dui/ui_canvas_gdiplus.h"

#include <objidl.h>
#include <shlwapi.h>
#include <windows.h>

// After them: GDI+ needs their COM and GDI declarations.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dui/ui_font_gdiplus.h"
#include "host/text.h"

namespace DuiLib {

namespace gp = Gdiplus;

// Once for the process and never shut down: images, layouts and font families may be kept in
// statics until exit, and GdiplusShutdown would have to come after the last of them. Started on
// first use rather than in main, so that a program that never draws never loads GDI+'s fonts.
bool start_gdiplus() {
  static const bool started = [] {
    ULONG_PTR token = 0;
    gp::GdiplusStartupInput input;
    return gp::GdiplusStartup(&token, &input, nullptr) == gp::Ok;
  }();
  return started;
}

namespace {

// Premultiplied 32-bit pixels as GDI+ keeps them; its own or the caller's.
class GdiplusImage : public Image {
 public:
  explicit GdiplusImage(SIZE size) : size_(size), own_(size_t(size.cx) * size_t(size.cy), 0) {
    Wrap(own_.data());
  }
  GdiplusImage(uint32_t* pixels, SIZE size) : size_(size) { Wrap(pixels); }
  GdiplusImage(const GdiplusImage&) = delete;
  GdiplusImage& operator=(const GdiplusImage&) = delete;

  bool ok() const { return bitmap_ && bitmap_->GetLastStatus() == gp::Ok; }
  SIZE GetSize() const override { return size_; }
  std::vector<uint32_t> ReadPixels() const override {
    return std::vector<uint32_t>(pixels_, pixels_ + size_t(size_.cx) * size_t(size_.cy));
  }
  gp::Bitmap* bitmap() const { return bitmap_.get(); }
  uint32_t* pixels() const { return pixels_; }

 private:
  void Wrap(uint32_t* pixels) {
    pixels_ = pixels;
    bitmap_ = std::make_unique<gp::Bitmap>(size_.cx, size_.cy, size_.cx * 4, PixelFormat32bppPARGB,
                                           reinterpret_cast<BYTE*>(pixels));
  }

  SIZE size_;
  std::vector<uint32_t> own_;
  uint32_t* pixels_ = nullptr;
  std::unique_ptr<gp::Bitmap> bitmap_;
};

std::unique_ptr<GdiplusImage> new_image(SIZE size) {
  if (size.cx <= 0 || size.cy <= 0 || !start_gdiplus()) return nullptr;
  auto image = std::make_unique<GdiplusImage>(size);
  return image->ok() ? std::move(image) : nullptr;
}

uint32_t premultiply(DWORD argb) {
  const uint32_t a = argb >> 24;
  const auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (channel((argb >> 16) & 0xFF) << 16) | (channel((argb >> 8) & 0xFF) << 8) |
         channel(argb & 0xFF);
}

// source over destination, source scaled by coverage (0..255), premultiplied.
uint32_t blend(uint32_t dst, uint32_t src, uint32_t coverage) {
  uint32_t out = 0;
  const uint32_t src_alpha = ((src >> 24) * coverage + 127) / 255;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (((src >> shift) & 0xFF) * coverage + 127) / 255;
    const uint32_t d = (dst >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, s + (d * (255 - src_alpha) + 127) / 255) << shift;
  }
  return out;
}

// dst replaced by src where coverage is full, in proportion on the way there.
uint32_t mix(uint32_t dst, uint32_t src, uint32_t coverage) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * coverage + d * (255 - coverage) + 127) / 255) << shift;
  }
  return out;
}

// Text laid out by GDI+ in a box: as wide as the width it was given (or its longest line), as
// high as its lines.
class GdiplusTextLayout : public TextLayout {
 public:
  SIZE GetSize() const override { return size; }
  std::vector<int> GetLineTops() const override { return tops; }

  std::wstring text;
  std::unique_ptr<gp::Font> font;
  std::unique_ptr<gp::StringFormat> format;
  std::vector<RectF> underlines;  // from the box's top left corner
  float box_width = 0;            // the width GDI+ lays the lines out in
  double x_offset = 0;  // where that box starts, when the line is wider than the width asked for
  SIZE size;
  std::vector<int> tops{0};
};

gp::StringAlignment string_alignment(TextAlign align) {
  switch (align) {
    case TextAlign::kCenter:
      return gp::StringAlignmentCenter;
    case TextAlign::kRight:
      return gp::StringAlignmentFar;
    case TextAlign::kLeft:
      break;
  }
  return gp::StringAlignmentNear;
}

constexpr float kUnbounded = 1e6f;

// Under each line of layout, from its first character to its last: the lines' extents as GDI+
// measures the whole text as one range, below the baseline by a twelfth of the em, as thick as a
// sixteenth of it and at least a pixel.
std::vector<RectF> underlines(gp::Graphics& g, const GdiplusTextLayout& layout,
                              const gp::FontFamily* family, int style, double spacing) {
  std::vector<RectF> lines;
  const gp::CharacterRange all(0, INT(layout.text.size()));
  gp::StringFormat format(layout.format.get());
  gp::Region region;
  if (layout.text.empty() || format.SetMeasurableCharacterRanges(1, &all) != gp::Ok ||
      g.MeasureCharacterRanges(layout.text.c_str(), INT(layout.text.size()), layout.font.get(),
                               gp::RectF(0, 0, layout.box_width, kUnbounded), &format, 1,
                               &region) != gp::Ok)
    return lines;
  gp::Matrix identity;
  const INT count = INT(region.GetRegionScansCount(&identity));
  std::vector<gp::RectF> scans(size_t(std::max(count, 0)));
  INT got = count;
  if (count <= 0 || region.GetRegionScans(&identity, scans.data(), &got) != gp::Ok) return lines;
  const double em = layout.font->GetSize();
  const double baseline = em * family->GetCellAscent(style) / family->GetEmHeight(style);
  const double thickness = std::max(1.0, std::round(em / 16));
  for (int i = 0; i < got; ++i) {
    const gp::RectF& scan = scans[size_t(i)];
    const double top = std::floor(std::floor((scan.Y + scan.Height / 2) / spacing) * spacing);
    const double y = std::round(top + baseline + em / 12);
    auto line = std::find_if(lines.begin(), lines.end(), [y](const RectF& r) { return r.y == y; });
    if (line == lines.end()) {
      lines.push_back(RectF{scan.X, y, scan.Width, thickness});
    } else {
      const double right = std::max(line->x + line->width, double(scan.X + scan.Width));
      line->x = std::min(line->x, double(scan.X));
      line->width = right - line->x;
    }
  }
  return lines;
}

std::unique_ptr<TextLayout> make_layout(const CDuiString& text, const TextFont& font,
                                        const TextOptions& options) {
  auto layout = std::make_unique<GdiplusTextLayout>();
  const gp::FontFamily* family = installed_family(font.family);
  if (family == nullptr) return layout;  // nothing to draw with: an empty layout
  // Underlines are drawn here: GDI+ under Wine draws none.
  const int style = (font.bold ? gp::FontStyleBold : 0) | (font.italic ? gp::FontStyleItalic : 0);
  layout->font =
      std::make_unique<gp::Font>(family, gp::REAL(font.pixel_size), style, gp::UnitPixel);
  layout->text = text;
  if (options.single_line)
    for (wchar_t& c : layout->text)
      if (c == L'\n' || c == L'\r') c = L' ';
  // Typographic: no padding around the lines, unlike GDI+'s default format.
  layout->format = std::make_unique<gp::StringFormat>(gp::StringFormat::GenericTypographic());
  int flags = gp::StringFormatFlagsMeasureTrailingSpaces | gp::StringFormatFlagsNoClip;
  if (!options.wrap || options.width <= 0) flags |= gp::StringFormatFlagsNoWrap;
  layout->format->SetFormatFlags(flags);
  layout->format->SetAlignment(string_alignment(options.align));
  const bool cut = options.ellipsis && options.single_line && options.width > 0;
  layout->format->SetTrimming(cut ? gp::StringTrimmingEllipsisCharacter : gp::StringTrimmingNone);

  // Measured apart from any target, so that kept layouts measure as a canvas's own.
  gp::Bitmap scratch(1, 1, PixelFormat32bppPARGB);
  gp::Graphics g(&scratch);
  g.SetTextRenderingHint(gp::TextRenderingHintAntiAlias);
  const int length = int(layout->text.size());
  gp::RectF natural;
  g.MeasureString(layout->text.c_str(), length, layout->font.get(),
                  gp::RectF(0, 0, kUnbounded, kUnbounded), layout->format.get(), &natural);
  layout->box_width = float(std::ceil(natural.Width));
  if (options.width > 0 && (natural.Width <= options.width || options.wrap || cut)) {
    layout->box_width = float(options.width);
  } else if (options.width > 0) {
    // One line wider than its width: as long as it is, placed in the width as aligned.
    const double room = options.width - double(natural.Width);
    layout->x_offset = options.align == TextAlign::kCenter  ? room / 2
                       : options.align == TextAlign::kRight ? room
                                                            : 0;
  }
  gp::RectF bounds;
  INT characters = 0, lines = 0;
  g.MeasureString(layout->text.c_str(), length, layout->font.get(),
                  gp::RectF(0, 0, layout->box_width, kUnbounded), layout->format.get(), &bounds,
                  &characters, &lines);
  const double spacing = font.pixel_size * family->GetLineSpacing(style) /
                         std::max<UINT16>(1, family->GetEmHeight(style));
  lines = std::max(lines, 1);
  layout->tops.clear();
  for (int i = 0; i < lines; ++i) layout->tops.push_back(int(std::floor(i * spacing)));
  if (font.underline) layout->underlines = underlines(g, *layout, family, style, spacing);
  layout->size = SIZE{int(std::ceil(std::min<double>(bounds.Width, layout->box_width))),
                      int(std::ceil(lines * spacing))};
  return layout;
}

// How much of pixel i (from i to i + 1) lies between lo and hi.
double overlap(int i, double lo, double hi) {
  return std::clamp(std::min(hi, i + 1.0) - std::max(lo, double(i)), 0.0, 1.0);
}

// The source part of image reduced to size by averaging the pixels each new one covers, in
// proportion to how much of them it covers. GDI+ under Wine resamples any reduction bilinearly,
// which skips pixels instead of folding them together.
std::unique_ptr<GdiplusImage> reduce(const GdiplusImage& image, const RectF& source, SIZE size) {
  std::unique_ptr<GdiplusImage> out = new_image(size);
  if (!out) return nullptr;
  const SIZE from = image.GetSize();
  const double kx = source.width / size.cx, ky = source.height / size.cy;
  for (int y = 0; y < size.cy; ++y) {
    const double top = source.y + y * ky, bottom = top + ky;
    for (int x = 0; x < size.cx; ++x) {
      const double left = source.x + x * kx, right = left + kx;
      double sum[4] = {0, 0, 0, 0};
      for (int sy = std::max(0, int(top)); sy < std::min(from.cy, int(std::ceil(bottom))); ++sy)
        for (int sx = std::max(0, int(left)); sx < std::min(from.cx, int(std::ceil(right))); ++sx) {
          const double weight = overlap(sx, left, right) * overlap(sy, top, bottom);
          const uint32_t p = image.pixels()[size_t(sy) * size_t(from.cx) + size_t(sx)];
          for (int c = 0; c < 4; ++c) sum[c] += weight * ((p >> (8 * c)) & 0xFF);
        }
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c)
        p |= uint32_t(std::clamp(std::lround(sum[c] / (kx * ky)), 0L, 255L)) << (8 * c);
      out->pixels()[size_t(y) * size_t(size.cx) + size_t(x)] = p;
    }
  }
  return out;
}

// A rectangle in device pixels, edges anywhere.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  Box Intersect(const Box& o) const {
    Box b{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
          std::min(bottom, o.bottom)};
    b.right = std::max(b.right, b.left);
    b.bottom = std::max(b.bottom, b.top);
    return b;
  }
};

// Fills and layers are rectangles and whole pictures, drawn here pixel by pixel with the exact
// coverage of their edges (GDI+ under Wine fills without anti-aliasing); images and text go
// through GDI+, with the same scale and clip.
class GdiplusCanvas : public Canvas {
 public:
  explicit GdiplusCanvas(GdiplusImage& image) : size_(image.GetSize()) {
    state_.clip = Box{0, 0, double(size_.cx), double(size_.cy)};
    PushTarget(image);
  }

  void Save() override { saved_.push_back(state_); }
  void Restore() override {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
    Apply();
  }
  void Clip(const RECT& rect) override {
    state_.clip = state_.clip.Intersect(ToDevice(rect.left, rect.top, rect.right, rect.bottom));
    Apply();
  }
  RectF GetClipBounds() const override {
    const Box& c = state_.clip;
    return RectF{c.left / state_.sx, c.top / state_.sy, (c.right - c.left) / state_.sx,
                 (c.bottom - c.top) / state_.sy};
  }
  void Scale(double sx, double sy) override {
    state_.sx *= sx;
    state_.sy *= sy;
    Apply();
  }

  void Clear(DWORD argb) override { Fill(state_.clip, premultiply(argb), true); }
  void FillRect(const RECT& rect, DWORD argb) override {
    Fill(ToDevice(rect.left, rect.top, rect.right, rect.bottom).Intersect(state_.clip),
         premultiply(argb), false);
  }

  void PushLayer() override {
    std::unique_ptr<GdiplusImage> layer = new_image(size_);
    if (!layer) layer = std::make_unique<GdiplusImage>(SIZE{1, 1});  // drawn into, never shown
    PushTarget(*layer);
    layers_.push_back(std::move(layer));
  }
  void PopLayer(int alpha) override {
    if (layers_.empty()) return;
    std::unique_ptr<GdiplusImage> layer = std::move(layers_.back());
    layers_.pop_back();
    targets_.pop_back();
    Apply();
    if (layer->GetSize().cx != size_.cx || layer->GetSize().cy != size_.cy) return;
    const uint32_t coverage = uint32_t(std::clamp(alpha, 0, 255));
    uint32_t* dst = targets_.back().pixels;
    const uint32_t* src = layer->pixels();
    for (size_t i = 0, n = size_t(size_.cx) * size_t(size_.cy); i < n; ++i)
      if (src[i] != 0) dst[i] = blend(dst[i], src[i], coverage);
  }

  void DrawImage(const Image& image, const RectF& source, const RectF& dest, ImageFilter filter,
                 int alpha) override {
    if (source.width <= 0 || source.height <= 0 || dest.width <= 0 || dest.height <= 0) return;
    if (alpha < 255) {
      // Faded as a layer is: GDI+'s colour matrix goes through unpremultiplied colours and
      // rounds differently.
      PushLayer();
      DrawImage(image, source, dest, filter, 255);
      PopLayer(alpha);
      return;
    }
    const auto* from = static_cast<const GdiplusImage*>(&image);
    RectF part = source;
    std::unique_ptr<GdiplusImage> reduced;
    const SIZE device{int(std::ceil(dest.width * state_.sx)),
                      int(std::ceil(dest.height * state_.sy))};
    if (filter == ImageFilter::kBest && (device.cx < source.width || device.cy < source.height)) {
      reduced = reduce(*from, source,
                       SIZE{std::min(device.cx, int(std::ceil(source.width))),
                            std::min(device.cy, int(std::ceil(source.height)))});
      if (reduced) {
        from = reduced.get();
        part = RectF{0, 0, double(reduced->GetSize().cx), double(reduced->GetSize().cy)};
      }
    }
    gp::Graphics& g = graphics();
    const gp::GraphicsState saved = g.Save();
    g.IntersectClip(
        gp::RectF(gp::REAL(dest.x), gp::REAL(dest.y), gp::REAL(dest.width), gp::REAL(dest.height)));
    g.SetInterpolationMode(filter == ImageFilter::kNearest ? gp::InterpolationModeNearestNeighbor
                           : filter == ImageFilter::kBilinear
                               ? gp::InterpolationModeBilinear
                               : gp::InterpolationModeHighQualityBilinear);
    gp::ImageAttributes attributes;
    // Mirrored past the image's edges: filters extend the edge pixels instead of fading.
    attributes.SetWrapMode(gp::WrapModeTileFlipXY);
    // Inside the image, a pixel of the neighbours on each side, drawn beyond dest and clipped:
    // GDI+ samples only the part it is given, and slices drawn side by side would show seams.
    const SIZE all = from->GetSize();
    const double kx = dest.width / part.width, ky = dest.height / part.height;
    const double left = std::min(1.0, part.x), top = std::min(1.0, part.y);
    const double right = std::clamp(all.cx - part.x - part.width, 0.0, 1.0);
    const double bottom = std::clamp(all.cy - part.y - part.height, 0.0, 1.0);
    const gp::RectF to(gp::REAL(dest.x - left * kx), gp::REAL(dest.y - top * ky),
                       gp::REAL(dest.width + (left + right) * kx),
                       gp::REAL(dest.height + (top + bottom) * ky));
    g.DrawImage(from->bitmap(), to, gp::REAL(part.x - left), gp::REAL(part.y - top),
                gp::REAL(part.width + left + right), gp::REAL(part.height + top + bottom),
                gp::UnitPixel, &attributes);
    g.Restore(saved);
  }

  std::unique_ptr<TextLayout> LayoutText(const CDuiString& text, const TextFont& font,
                                         const TextOptions& options) override {
    return make_layout(text, font, options);
  }
  void DrawLayout(const TextLayout& layout, double x, double y, DWORD argb) override {
    const auto& text = static_cast<const GdiplusTextLayout&>(layout);
    if (!text.font || text.text.empty()) return;
    gp::SolidBrush brush{gp::Color(gp::ARGB(argb))};
    graphics().DrawString(
        text.text.c_str(), int(text.text.size()), text.font.get(),
        gp::RectF(gp::REAL(x + text.x_offset), gp::REAL(y), text.box_width, kUnbounded),
        text.format.get(), &brush);
    const uint32_t colour = premultiply(argb);
    for (const RectF& line : text.underlines) {
      const double left = x + text.x_offset + line.x, top = y + line.y;
      Fill(ToDevice(left, top, left + line.width, top + line.height).Intersect(state_.clip), colour,
           false);
    }
  }

 private:
  struct State {
    double sx = 1, sy = 1;
    Box clip;  // device pixels
  };
  struct Target {
    std::unique_ptr<gp::Graphics> graphics;
    uint32_t* pixels;
  };

  void PushTarget(GdiplusImage& image) {
    auto graphics = std::make_unique<gp::Graphics>(image.bitmap());
    // Whole coordinates are the edges between pixels.
    graphics->SetPixelOffsetMode(gp::PixelOffsetModeHalf);
    graphics->SetCompositingMode(gp::CompositingModeSourceOver);
    graphics->SetSmoothingMode(gp::SmoothingModeAntiAlias);
    // Grey anti-aliasing: sub-pixel colours would show on a picture with transparency.
    graphics->SetTextRenderingHint(gp::TextRenderingHintAntiAlias);
    targets_.push_back(Target{std::move(graphics), image.pixels()});
    Apply();
  }
  gp::Graphics& graphics() { return *targets_.back().graphics; }
  // The state on the drawing target's graphics: the clip in device pixels, then the scale.
  void Apply() {
    gp::Graphics& g = graphics();
    g.ResetTransform();
    const Box& c = state_.clip;
    g.SetClip(gp::RectF(gp::REAL(c.left), gp::REAL(c.top), gp::REAL(c.right - c.left),
                        gp::REAL(c.bottom - c.top)));
    g.ScaleTransform(gp::REAL(state_.sx), gp::REAL(state_.sy));
  }
  Box ToDevice(double left, double top, double right, double bottom) const {
    return Box{left * state_.sx, top * state_.sy, right * state_.sx, bottom * state_.sy};
  }
  // Blends colour over box (or with replace, puts it there), the pixels on box's edges by how
  // much of them it covers.
  void Fill(const Box& box, uint32_t colour, bool replace) {
    const int x0 = std::max(0, int(std::floor(box.left)));
    const int y0 = std::max(0, int(std::floor(box.top)));
    const int x1 = std::min(size_.cx, int(std::ceil(box.right)));
    const int y1 = std::min(size_.cy, int(std::ceil(box.bottom)));
    uint32_t* pixels = targets_.back().pixels;
    for (int y = y0; y < y1; ++y) {
      const double row = overlap(y, box.top, box.bottom);
      for (int x = x0; x < x1; ++x) {
        const auto coverage = uint32_t(std::lround(row * overlap(x, box.left, box.right) * 255));
        uint32_t& p = pixels[size_t(y) * size_t(size_.cx) + size_t(x)];
        p = replace ? mix(p, colour, coverage) : blend(p, colour, coverage);
      }
    }
  }

  SIZE size_;
  State state_;
  std::vector<State> saved_;
  std::vector<Target> targets_;
  std::vector<std::unique_ptr<GdiplusImage>> layers_;
};

// The bytes as a stream GDI+ reads (its own copy of them).
IStream* memory_stream(std::string_view bytes) {
  return SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), UINT(bytes.size()));
}

}  // namespace

std::unique_ptr<Image> wrap_pixels(uint32_t* pixels, SIZE size) {
  if (pixels == nullptr || size.cx <= 0 || size.cy <= 0 || !start_gdiplus()) return nullptr;
  auto image = std::make_unique<GdiplusImage>(pixels, size);
  return image->ok() ? std::move(image) : nullptr;
}

std::unique_ptr<Image> decode_png(std::string_view bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.substr(0, 8) != std::string_view(kSignature, 8) || !start_gdiplus()) return nullptr;
  IStream* stream = memory_stream(bytes);
  if (stream == nullptr) return nullptr;
  std::unique_ptr<gp::Bitmap> decoded(gp::Bitmap::FromStream(stream));
  std::unique_ptr<GdiplusImage> image;
  if (decoded && decoded->GetLastStatus() == gp::Ok)
    image = new_image(SIZE{INT(decoded->GetWidth()), INT(decoded->GetHeight())});
  if (image) {
    // Converted to premultiplied pixels as GDI+ reads them out: the PNG's alpha exactly.
    const SIZE size = image->GetSize();
    gp::BitmapData data{};
    data.Width = UINT(size.cx);
    data.Height = UINT(size.cy);
    data.Stride = size.cx * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    data.Scan0 = image->pixels();
    gp::Rect all(0, 0, size.cx, size.cy);
    if (decoded->LockBits(&all, gp::ImageLockModeRead | gp::ImageLockModeUserInputBuf,
                          PixelFormat32bppPARGB, &data) != gp::Ok ||
        decoded->UnlockBits(&data) != gp::Ok)
      image.reset();
  }
  decoded.reset();
  stream->Release();
  return image;
}

std::unique_ptr<Image> make_image(SIZE size) {
  return new_image(size);
}

std::unique_ptr<Canvas> make_canvas(Image& image) {
  return std::make_unique<GdiplusCanvas>(static_cast<GdiplusImage&>(image));
}

std::unique_ptr<TextLayout> layout_text(const CDuiString& text, const TextFont& font,
                                        const TextOptions& options) {
  if (!start_gdiplus()) return std::make_unique<GdiplusTextLayout>();
  return make_layout(text, font, options);
}

bool save_png(const Image& image, const std::string& path) {
  // The PNG encoder's class id, from the encoders GDI+ lists.
  UINT count = 0, bytes = 0;
  if (!start_gdiplus() || gp::GetImageEncodersSize(&count, &bytes) != gp::Ok || bytes == 0)
    return false;
  std::vector<unsigned char> buffer(bytes);
  auto* encoders = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
  if (gp::GetImageEncoders(count, bytes, encoders) != gp::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring_view(encoders[i].MimeType) != L"image/png") continue;
    const std::wstring wide = host::utf8_to_wide(path);
    return static_cast<const GdiplusImage&>(image).bitmap()->Save(wide.c_str(), &encoders[i].Clsid,
                                                                  nullptr) == gp::Ok;
  }
  return false;
}

}  // namespace DuiLib
