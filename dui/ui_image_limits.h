// What the toolkit accepts of a skin's files before it decodes them. A skin needs images of at
// most 1.75 million pixels (the launching page's strip of 80 frames, 11840 x 148) and files of a
// few hundred KiB; a skin package from outside may hold anything. An image a few times larger
// than any a skin needs would cost hundreds of MiB once decoded: it counts as missing.
#pragma once

#include <cstdint>
#include <string_view>

#include "dui/ui_base.h"

namespace DuiLib {

inline constexpr int64_t kMaxImagePixels = 8'000'000;
inline constexpr int kMaxImageSide = 32767;
// A larger file of a skin (layout or image) counts as missing.
inline constexpr uint64_t kMaxSkinFileBytes = 8u << 20;

// The width and height a PNG's header announces; false when the bytes start no PNG.
bool read_png_size(std::string_view bytes, SIZE& size);
// True when an image of this size may be decoded.
bool image_size_allowed(SIZE size);

}  // namespace DuiLib
