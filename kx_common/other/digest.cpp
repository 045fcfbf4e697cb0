// MD5 of texts and buffers as uppercase hexadecimal; SHA-256 of bytes as lowercase.
#include <cstring>

#include "kx_common/other/other.h"
#include "kx_common/other/xmd5.h"

namespace kx_common::other_helper {

// Null gives "", while an empty text gives the 32 digits of the MD5 of no bytes.
std::string md5_hex(const char* text) {
  if (text == nullptr) return {};
  XMD5 md5;
  md5.Update(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
  md5.Final();
  std::string hex(32, '\0');
  hex_encode(md5.GetDigest(), 16, hex.data(), hex.size());
  return hex;
}

// Writes exactly 32 digits and no terminator. Unlike md5_hex it refuses empty input.
bool md5_buffer_hex(char* out32, const unsigned char* bytes, size_t count) {
  if (out32 == nullptr || bytes == nullptr || count == 0) return false;
  XMD5 md5;
  md5.Update(bytes, count);
  md5.Final();
  return hex_encode(md5.GetDigest(), 16, out32, 32) == 32;
}

std::string sha256_hex(std::string_view bytes) {
  EvpDigest sha(EvpDigest::Kind::kSha256);
  // The length comes from the view, so zero bytes inside the data are hashed too.
  sha.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  sha.Final();
  return sha.Hex(false);
}

}  // namespace kx_common::other_helper
