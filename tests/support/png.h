// Pixels of a PNG written by a test (ARGB32, premultiplied, as cairo keeps them), and what the
// window's pages look like at a few telling places.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace kx_test {

class Png {
 public:
  explicit Png(const std::string& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface_); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // 0 (transparent black, which no colour check takes) outside the picture or for a picture
  // that could not be read.
  uint32_t At(int x, int y) const {
    if (!ok() || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  static int A(uint32_t p) { return p >> 24; }
  static int R(uint32_t p) { return (p >> 16) & 0xFF; }
  static int G(uint32_t p) { return (p >> 8) & 0xFF; }
  static int B(uint32_t p) { return p & 0xFF; }

 private:
  cairo_surface_t* surface_;
};

// The skin's brand blue of primary buttons and progress bars.
inline bool is_brand(uint32_t p) {
  return Png::A(p) == 255 && Png::B(p) > 180 && Png::G(p) > 80;
}
// The dark blue background of the large pages (not the black of a window not drawn yet).
inline bool is_dark(uint32_t p) {
  return Png::A(p) == 255 && Png::R(p) < 110 && Png::G(p) < 110 && Png::B(p) < 140 &&
         Png::B(p) > Png::R(p);
}

// Which page of the window a picture of it shows, at k device pixels per layout pixel: 0 update,
// 1 update failed, 2 launch failed, 3 launching; -1 when it is none of them.
inline int shown_page(const Png& png, int k) {
  if (!png.ok() || k <= 0) return -1;
  if (png.width() == 240 * k && png.height() == 260 * k) return 3;
  if (png.width() != 730 * k || png.height() != 500 * k) return -1;
  if (!is_dark(png.At(20 * k, 250 * k))) return -1;
  // Each failure page has its primary button at its own height; the update page its bar's rail.
  if (is_brand(png.At(400 * k, 350 * k))) return 1;
  if (is_brand(png.At(400 * k, 405 * k))) return 2;
  return 0;
}

}  // namespace kx_test
