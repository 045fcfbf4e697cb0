#include "dui/ui_image_limits.h"

namespace DuiLib {

namespace {

uint32_t big_endian_32(std::string_view bytes, size_t at) {
  return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
         (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

}  // namespace

bool read_png_size(std::string_view bytes, SIZE& size) {
  // The signature, then the first chunk, which must be IHDR: length 13, width, height.
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 24 || !bytes.starts_with(kSignature) || bytes.substr(12, 4) != "IHDR")
    return false;
  const uint32_t width = big_endian_32(bytes, 16);
  const uint32_t height = big_endian_32(bytes, 20);
  // The format allows 2^31 - 1; the rest of the toolkit counts in int.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  size = SIZE{static_cast<int>(width), static_cast<int>(height)};
  return true;
}

bool image_size_allowed(SIZE size) {
  return size.cx > 0 && size.cy > 0 && size.cx <= kMaxImageSide && size.cy <= kMaxImageSide &&
         int64_t{size.cx} * size.cy <= kMaxImagePixels;
}

}  // namespace DuiLib
