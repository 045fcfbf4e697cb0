// The images of an icon file (.ico) one by one: each is a PNG or, for the bitmap images, an icon
// file of one image, which image decoders read on their own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace DuiLib {

// One image of an icon file as its directory lists it: the width it is drawn at and its bytes, a
// PNG or a bitmap's header and pixels (what CreateIconFromResourceEx takes).
struct IconImage {
  int width = 0;
  std::string_view bytes;
  std::string_view entry;  // its 16 bytes of the directory
};

// Empty when the bytes are no icon file; images that lie outside the file are left out.
std::vector<IconImage> icon_images(std::span<const unsigned char> ico);

// The same images, each a PNG or an icon file of its own, which image decoders read.
std::vector<std::string> split_icon(std::span<const unsigned char> ico);

}  // namespace DuiLib
