// MD5 (RFC 1321) over OpenSSL's EVP interface, with the incremental interface of the original.
#pragma once

#include "kx_common/other/evp_digest.h"

class XMD5 : public kx_common::EvpDigest {
 public:
  XMD5() : EvpDigest(Kind::kMd5) {}  // ready for Update without a separate Init

  // The 16-byte digest followed by a zero byte; valid after Final.
  const unsigned char* GetDigest() const { return Digest(); }
};
