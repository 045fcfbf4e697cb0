/*
 * Computes digests with OpenSSL's one-shot EVP_Digest and writes them as hexadecimal text; the
 * public functions differ only in the algorithm and the letter case.
 */
#include "support/md5.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

namespace kx_test {

namespace {

std::string digest_hex(std::string_view bytes, const EVP_MD* type) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, type, nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // Two digits and the terminating null; a byte of 10 gives "0a", keeping its leading zero.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
  return digest_hex(bytes, EVP_md5());
}

std::string Md5Upper(std::string_view bytes) {
  std::string hex = Md5Hex(bytes);
  // toupper takes no negative char values, hence the unsigned cast.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  return digest_hex(bytes, EVP_sha256());
}

}  // namespace kx_test
