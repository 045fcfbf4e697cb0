/*
 * Turns an image description into drawing settings and draws the image by them, either pixel for
 * pixel or as nine slices with corners scaled on their own. draw_image picks the way: equal sizes
 * are copied, larger sources go through ScaledImageCache when the caller passes one, and the rest
 * is scaled at each paint. The cache holds results at full opacity; the fade comes in only when
 * they are drawn.
 */
#include "dui/ui_image.h"

#include <algorithm>

#include "dui/ui_attr.h"

namespace DuiLib {

TImageDrawUI TImageDrawUI::Parse(const CDuiString& description) {
  TImageDrawUI out;
  auto pairs = attr::split_list(description);
  if (pairs.empty()) {
    // A description without name and value pairs is taken whole as the file.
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

// The bytes an image of this size keeps (32 bits a pixel).
size_t image_bytes(const Image& image) {
  const SIZE size = image.GetSize();
  return size_t(size.cx) * size_t(size.cy) * 4;
}

// Draws the nine-slice of src (image pixels) into rect (device pixels) at full opacity.
void draw_slices(Canvas& canvas, const Image& image, const RECT& src, const RECT& rect,
                 const RECT& corner, int corner_scale) {
  // Slice borders in source pixels and in device pixels; borders never overlap.
  const RECT& c = corner;
  // Each border gets at most half the source, so the middle slice is never negative: a width of 5
  // allows 2 + 2 and leaves 1.
  double sl = std::min(c.left, src.Width() / 2), sr = std::min(c.right, src.Width() / 2);
  double st = std::min(c.top, src.Height() / 2), sb = std::min(c.bottom, src.Height() / 2);
  double k = corner_scale / 100.0;
  // A corner of 10 at 150 percent becomes 15 device pixels, but in a rect 20 wide it is held to 10
  // and the middle shrinks to nothing.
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
      canvas.DrawImage(image, RectF{sx[col], sy[row], sw[col], sh[row]},
                       RectF{dx[col], dy[row], dw[col], dh[row]}, ImageFilter::kBest, 255);
}

// Draws the part of image at sx, sy at rect's corner, pixel for pixel.
void draw_unscaled(Canvas& canvas, const Image& image, int sx, int sy, const RECT& rect, int fade) {
  canvas.DrawImage(
      image, RectF{double(sx), double(sy), double(rect.Width()), double(rect.Height())},
      RectF{double(rect.left), double(rect.top), double(rect.Width()), double(rect.Height())},
      ImageFilter::kNearest, fade);
}

// Below this many source pixels scaling at every paint costs less than keeping the result.
constexpr int kCachedFromPixels = 64 * 64;

}  // namespace

void ScaledImageCache::Clear() {
  entries_.clear();
  uses_.clear();
  bytes_ = 0;
}

const Image* ScaledImageCache::Find(const Key& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // Moves the key to the front as the latest used. splice keeps list iterators valid, so the one
  // stored in the entry still fits.
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.image.get();
}

// Drops the least recently used images until the new one fits. One larger than kMaxBytes empties
// the cache and is kept all the same. The key must not be present yet, or uses_ and bytes_ would
// count it twice. The returned pointer holds until a later Add evicts the image or Clear runs.
const Image* ScaledImageCache::Add(const Key& key, std::unique_ptr<Image> image) {
  const size_t size = image_bytes(*image);
  while (!uses_.empty() && bytes_ + size > kMaxBytes) {
    auto oldest = entries_.find(uses_.back());
    bytes_ -= image_bytes(*oldest->second.image);
    entries_.erase(oldest);
    uses_.pop_back();
  }
  // The key goes into the list first because the entry stores its iterator.
  uses_.push_front(key);
  const Image* kept = image.get();
  entries_.emplace(key, Entry{std::move(image), uses_.begin()});
  bytes_ += size;
  return kept;
}

void draw_image(Canvas& canvas, const Image& image, const RECT& rect, const TImageDrawUI& draw,
                int corner_scale, ScaledImageCache* cache) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  const SIZE size = image.GetSize();
  RECT src = draw.source;
  if (src == RECT{}) src = RECT{0, 0, size.cx, size.cy};
  // A source reaching past the image is cut at its right and bottom edges; one that starts beyond
  // them ends up empty and draws nothing.
  src.right = std::min(src.right, size.cx);
  src.bottom = std::min(src.bottom, size.cy);
  if (src.Width() <= 0 || src.Height() <= 0) return;

  const bool same_size = src.Width() == rect.Width() && src.Height() == rect.Height();
  // At equal sizes unscaled corners change nothing, so a plain copy will do; at 150 percent the
  // corners still grow and need the slices.
  if (same_size && (draw.corner == RECT{} || corner_scale == 100))
    return draw_unscaled(canvas, image, src.left, src.top, rect, draw.fade);
  if (cache != nullptr && src.Width() * src.Height() >= kCachedFromPixels) {
    // The image counts by its address, so entries must not outlive it. Position and fade are left
    // out: one result serves every place and opacity.
    const ScaledImageCache::Key key{reinterpret_cast<uintptr_t>(&image),
                                    src,
                                    draw.corner,
                                    corner_scale,
                                    rect.Width(),
                                    rect.Height()};
    const Image* scaled = cache->Find(key);
    if (scaled == nullptr) {
      if (std::unique_ptr<Image> made = make_image(SIZE{rect.Width(), rect.Height()})) {
        draw_slices(*make_canvas(*made), image, src, RECT{0, 0, rect.Width(), rect.Height()},
                    draw.corner, corner_scale);
        scaled = cache->Add(key, std::move(made));
      }
    }
    if (scaled != nullptr) return draw_unscaled(canvas, *scaled, 0, 0, rect, draw.fade);
  }
  // Reached without a cache, for small sources, or when make_image fails. The slices are drawn
  // opaque into a layer, which then fades once as a whole.
  canvas.PushLayer();
  draw_slices(canvas, image, src, rect, draw.corner, corner_scale);
  canvas.PopLayer(draw.fade);
}

}  // namespace DuiLib
