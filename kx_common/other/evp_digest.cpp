/*
 * Computes an MD5 or SHA-256 digest over any number of Update calls. The constructor starts the
 * digest, Final closes it and fills the buffer that Digest and Hex read, and a further message on
 * the same object needs Init first. If no context could be allocated, Final leaves all zeros.
 */
#include "kx_common/other/evp_digest.h"

#include <openssl/evp.h>

#include <algorithm>

#include "kx_common/other/other.h"

namespace kx_common {

EvpDigest::EvpDigest(Kind kind) : kind_(kind), ctx_(EVP_MD_CTX_new()) {
  Init();
}

EvpDigest::~EvpDigest() {
  EVP_MD_CTX_free(ctx_);
}

void EvpDigest::Init() {
  if (ctx_ != nullptr) {
    EVP_DigestInit_ex(ctx_, kind_ == Kind::kMd5 ? EVP_md5() : EVP_sha256(), nullptr);
  }
}

void EvpDigest::Update(const unsigned char* bytes, size_t count) {
  if (ctx_ != nullptr && bytes != nullptr && count > 0) EVP_DigestUpdate(ctx_, bytes, count);
}

void EvpDigest::Final() {
  unsigned int length = 0;
  if (ctx_ == nullptr || EVP_DigestFinal_ex(ctx_, digest_, &length) != 1) {
    std::fill(std::begin(digest_), std::end(digest_), 0);
  }
  digest_[Size()] = 0;
}

std::string EvpDigest::Hex(bool upper) const {
  std::string hex(Size() * 2, '\0');
  other_helper::hex_encode(digest_, Size(), hex.data(), hex.size());
  return upper ? hex : other_helper::to_lower(hex.c_str());
}

}  // namespace kx_common
