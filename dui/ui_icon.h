// The images of an icon file (.ico) one by one: each is a PNG or, for the bitmap images, an icon
// file of one image, which image decoders read on their own.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace DuiLib {

// Empty when the bytes are no icon file; images that lie outside the file are left out.
std::vector<std::string> split_icon(std::span<const unsigned char> ico);

}  // namespace DuiLib
