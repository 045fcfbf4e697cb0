// Hexadecimal, the RC4 text cipher, base64 and CRC-32.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "kx_common/other/other.h"

namespace kx_common::other_helper {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Anything that is not a hexadecimal digit counts as 0, so decoding never fails.
unsigned char nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return 0;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes_of(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

// The BIO interface counts in int.
bool fits_bio(std::string_view bytes) {
  // Empty input is refused as well, so both base64 functions return "" for it.
  return !bytes.empty() && bytes.size() <= static_cast<size_t>(INT_MAX);
}

}  // namespace

// Writes whole pairs only and no terminator: with out_size 5, two bytes become four digits and the
// fifth place stays unused.
size_t hex_encode(const unsigned char* bytes, size_t count, char* out, size_t out_size) {
  if (bytes == nullptr || out == nullptr) return 0;
  const size_t whole = std::min(count, out_size / 2);
  for (size_t i = 0; i < whole; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return whole * 2;
}

// Spaces are skipped before a pair but not inside one. "4A 6F 7" gives the bytes 4A, 6F and 70.
size_t hex_decode(const char* text, size_t length, unsigned char* out, size_t out_size) {
  if (text == nullptr || out == nullptr) return 0;
  size_t pos = 0;
  size_t written = 0;
  while (pos < length && written < out_size) {
    while (pos < length && text[pos] == ' ') ++pos;
    // Trailing spaces end here; going on would decode an extra byte from beyond the text.
    if (pos == length) break;
    // A lone last digit pairs with the terminator, which counts as 0.
    const char low = pos + 1 < length ? text[pos + 1] : '\0';
    out[written++] = static_cast<unsigned char>(nibble(text[pos]) << 4 | nibble(low));
    pos += 2;
  }
  return written;
}

// The same operation enciphers and deciphers. out may be the same buffer as in, because each byte
// is read before its place is written; decrypt_text relies on this.
size_t rc4(unsigned char* out, const unsigned char* in, size_t count, const unsigned char* key,
           size_t key_length) {
  if (out == nullptr || in == nullptr || key == nullptr || count == 0 || key_length == 0) return 0;
  unsigned char state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
  for (size_t i = 0, j = 0; i < 256; ++i) {
    // A key shorter than 256 bytes is repeated; bytes past the 256th have no effect.
    j = (j + state[i] + key[i % key_length]) & 0xFF;
    std::swap(state[i], state[j]);
  }
  size_t i = 0;
  size_t j = 0;
  for (size_t n = 0; n < count; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + state[i]) & 0xFF;
    std::swap(state[i], state[j]);
    // The state goes on changing with every byte, so a text has to be processed from its start and
    // in order.
    out[n] = in[n] ^ state[(state[i] + state[j]) & 0xFF];
  }
  return count;
}

// Without a key nothing is enciphered, and the text must not leave in the clear: empty result.
std::string encrypt_text(std::string_view text, std::string_view key) {
  if (text.empty() || key.empty()) return {};
  std::string cipher(text.size(), '\0');
  rc4(bytes_of(cipher), bytes_of(text), text.size(), bytes_of(key), key.size());
  std::string hex(text.size() * 2, '\0');
  hex_encode(bytes_of(cipher), cipher.size(), hex.data(), hex.size());
  return hex;
}

std::string decrypt_text(std::string_view hex_text, std::string_view key) {
  if (key.empty()) return {};
  // Rounded up so that a lone last digit gets its byte: three digits need two bytes. Spaces make
  // the decoded text shorter than this, hence the resize to the count really written.
  std::string bytes((hex_text.size() + 1) / 2, '\0');
  bytes.resize(hex_decode(hex_text.data(), hex_text.size(), bytes_of(bytes), bytes.size()));
  // Nothing here verifies the key: a wrong one gives different bytes, not an error.
  rc4(bytes_of(bytes), bytes_of(bytes), bytes.size(), bytes_of(key), key.size());
  return bytes;
}

std::string base64_encode(std::string_view bytes) {
  if (!fits_bio(bytes)) return {};
  BIO* b64 = BIO_new(BIO_f_base64());
  BIO* sink = BIO_new(BIO_s_mem());
  // BIO_free accepts null, so whichever of the two was created is released.
  if (b64 == nullptr || sink == nullptr) {
    BIO_free(b64);
    BIO_free(sink);
    return {};
  }
  // Without this flag the encoder would break its output into lines.
  BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
  BIO* chain = BIO_push(b64, sink);
  std::string result;
  // The encoder works in groups of three bytes and holds back an incomplete one; the flush writes
  // it with its padding. "AB" becomes "QUI=" only then.
  if (BIO_write(chain, bytes.data(), static_cast<int>(bytes.size())) ==
          static_cast<int>(bytes.size()) &&
      BIO_flush(chain) == 1) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(sink, &data);
    // data points into the sink's own memory, so it must be copied before the chain is freed.
    if (size > 0) result.assign(data, static_cast<size_t>(size));
  }
  BIO_free_all(chain);
  return result;
}

std::string base64_decode(std::string_view text) {
  if (!fits_bio(text)) return {};
  BIO* b64 = BIO_new(BIO_f_base64());
  BIO* source = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (b64 == nullptr || source == nullptr) {
    BIO_free(b64);
    BIO_free(source);
    return {};
  }
  BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
  BIO* chain = BIO_push(b64, source);
  std::string result;
  char buffer[4096];
  int got = 0;
  // Zero or less ends the loop at the end of the data and on an error alike; what was decoded
  // until then is returned.
  while ((got = BIO_read(chain, buffer, sizeof buffer)) > 0) {
    result.append(buffer, static_cast<size_t>(got));
  }
  BIO_free_all(chain);
  return result;
}

uint32_t text_crc32(const char* text) {
  // Null and the empty text both give 0.
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  return static_cast<uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(text), length));
}

}  // namespace kx_common::other_helper
