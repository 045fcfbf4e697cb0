// Digests of bytes through OpenSSL directly, independent of the product's digest helpers, for the
// values tests expect.
#pragma once

#include <string>
#include <string_view>

namespace kx_test {

// 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view bytes);
// 32 uppercase hexadecimal digits, as update lists and the device ID carry them.
std::string Md5Upper(std::string_view bytes);
// 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kx_test
