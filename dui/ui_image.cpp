#include "dui/ui_image.h"

#include <algorithm>

#include "dui/ui_attr.h"

namespace DuiLib {

TImageDrawUI TImageDrawUI::Parse(const CDuiString& description) {
  TImageDrawUI out;
  auto pairs = attr::split_list(description);
  if (pairs.empty()) {
    out.file = description;
  } else {
    for (const auto& [name, value] : pairs) {
      if (name == L"file" || name == L"res")
        out.file = value;
      else if (name == L"source")
        out.source = attr::to_rect(value);
      else if (name == L"corner")
        out.corner = attr::to_rect(value);
      else if (name == L"dest")
        out.dest = attr::to_rect(value);
      else if (name == L"fade")
        out.fade = std::clamp(attr::to_int(value, 255), 0, 255);
    }
  }
  out.valid = !out.file.empty();
  return out;
}

namespace {

// Copies the image rectangle (sx,sy,sw,sh) onto (dx,dy,dw,dh), stretching as needed.
void blit(cairo_t* cr, cairo_surface_t* image, double sx, double sy, double sw, double sh,
          double dx, double dy, double dw, double dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_set_source_surface(cr, image, -sx, -sy);
  // Pad keeps stretched edges from blending with transparent pixels outside the slice.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Draws the nine-slice of src (image pixels) into rect (device pixels) at full opacity.
void draw_slices(cairo_t* cr, cairo_surface_t* image, const RECT& src, const RECT& rect,
                 const RECT& corner, int corner_scale) {
  // Slice borders in source pixels and in device pixels; borders never overlap.
  const RECT& c = corner;
  double sl = std::min(c.left, src.Width() / 2), sr = std::min(c.right, src.Width() / 2);
  double st = std::min(c.top, src.Height() / 2), sb = std::min(c.bottom, src.Height() / 2);
  double k = corner_scale / 100.0;
  double dl = std::min(sl * k, rect.Width() / 2.0), dr = std::min(sr * k, rect.Width() / 2.0);
  double dt = std::min(st * k, rect.Height() / 2.0), db = std::min(sb * k, rect.Height() / 2.0);

  double sx[3] = {double(src.left), src.left + sl, src.right - sr};
  double sw[3] = {sl, src.Width() - sl - sr, sr};
  double sy[3] = {double(src.top), src.top + st, src.bottom - sb};
  double sh[3] = {st, src.Height() - st - sb, sb};
  double dx[3] = {double(rect.left), rect.left + dl, rect.right - dr};
  double dw[3] = {dl, rect.Width() - dl - dr, dr};
  double dy[3] = {double(rect.top), rect.top + dt, rect.bottom - db};
  double dh[3] = {dt, rect.Height() - dt - db, db};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      blit(cr, image, sx[col], sy[row], sw[col], sh[row], dx[col], dy[row], dw[col], dh[row]);
}

// Paints surface (or its part at sx, sy) at rect's corner, pixel for pixel.
void paint_unscaled(cairo_t* cr, cairo_surface_t* surface, int sx, int sy, const RECT& rect,
                    int fade) {
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr);
  cairo_set_source_surface(cr, surface, rect.left - sx, rect.top - sy);
  cairo_paint_with_alpha(cr, fade / 255.0);
  cairo_restore(cr);
}

// Below this many source pixels scaling at every paint costs less than keeping the result.
constexpr int kCachedFromPixels = 64 * 64;

}  // namespace

ScaledImageCache::~ScaledImageCache() {
  Clear();
}

void ScaledImageCache::Clear() {
  for (auto& [key, entry] : entries_) cairo_surface_destroy(entry.surface);
  entries_.clear();
  uses_.clear();
  bytes_ = 0;
}

cairo_surface_t* ScaledImageCache::Find(const Key& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.surface;
}

void ScaledImageCache::Add(const Key& key, cairo_surface_t* surface) {
  const size_t size = size_t(cairo_image_surface_get_stride(surface)) *
                      size_t(cairo_image_surface_get_height(surface));
  while (!uses_.empty() && bytes_ + size > kMaxBytes) {
    auto oldest = entries_.find(uses_.back());
    bytes_ -= size_t(cairo_image_surface_get_stride(oldest->second.surface)) *
              size_t(cairo_image_surface_get_height(oldest->second.surface));
    cairo_surface_destroy(oldest->second.surface);
    entries_.erase(oldest);
    uses_.pop_back();
  }
  uses_.push_front(key);
  entries_.emplace(key, Entry{surface, uses_.begin()});
  bytes_ += size;
}

void draw_image(cairo_t* cr, cairo_surface_t* image, const RECT& rect, const TImageDrawUI& draw,
                int corner_scale, ScaledImageCache* cache) {
  if (image == nullptr || rect.Width() <= 0 || rect.Height() <= 0) return;
  int iw = cairo_image_surface_get_width(image);
  int ih = cairo_image_surface_get_height(image);
  RECT src = draw.source;
  if (src == RECT{}) src = RECT{0, 0, iw, ih};
  src.right = std::min(src.right, iw);
  src.bottom = std::min(src.bottom, ih);
  if (src.Width() <= 0 || src.Height() <= 0) return;

  const bool same_size = src.Width() == rect.Width() && src.Height() == rect.Height();
  if (same_size && (draw.corner == RECT{} || corner_scale == 100))
    return paint_unscaled(cr, image, src.left, src.top, rect, draw.fade);
  if (cache != nullptr && src.Width() * src.Height() >= kCachedFromPixels) {
    const ScaledImageCache::Key key{reinterpret_cast<uintptr_t>(image),
                                    src,
                                    draw.corner,
                                    corner_scale,
                                    rect.Width(),
                                    rect.Height()};
    cairo_surface_t* scaled = cache->Find(key);
    if (scaled == nullptr) {
      scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.Width(), rect.Height());
      cairo_t* scr = cairo_create(scaled);
      draw_slices(scr, image, src, RECT{0, 0, rect.Width(), rect.Height()}, draw.corner,
                  corner_scale);
      cairo_destroy(scr);
      cache->Add(key, scaled);
    }
    return paint_unscaled(cr, scaled, 0, 0, rect, draw.fade);
  }
  cairo_push_group(cr);
  draw_slices(cr, image, src, rect, draw.corner, corner_scale);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, draw.fade / 255.0);
}

}  // namespace DuiLib
