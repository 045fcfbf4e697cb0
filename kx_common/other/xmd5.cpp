/*
 * Feeds bytes given in pieces through one OpenSSL context into an MD5 digest, in the order Init,
 * Update, Final.
 */
#include "kx_common/other/xmd5.h"

#include <openssl/evp.h>

#include <algorithm>

XMD5::XMD5() : ctx_(EVP_MD_CTX_new()) {
  Init();
}

XMD5::~XMD5() {
  EVP_MD_CTX_free(ctx_);
}

void XMD5::Init() {
  if (ctx_ != nullptr) EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr);
}

void XMD5::Update(const unsigned char* bytes, size_t count) {
  if (ctx_ != nullptr && bytes != nullptr && count > 0) EVP_DigestUpdate(ctx_, bytes, count);
}

// A missing context or a failed finish leaves sixteen zero bytes, not stale ones.
void XMD5::Final() {
  unsigned int length = 0;
  if (ctx_ == nullptr || EVP_DigestFinal_ex(ctx_, digest_, &length) != 1) {
    std::fill(digest_, digest_ + 16, 0);
  }
  digest_[16] = 0;
}
