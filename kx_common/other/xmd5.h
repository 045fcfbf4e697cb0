// MD5 (RFC 1321) over OpenSSL's EVP interface, with the incremental interface of the original.
#pragma once

#include <cstddef>

typedef struct evp_md_ctx_st EVP_MD_CTX;

class XMD5 {
 public:
  XMD5();  // ready for Update without a separate Init
  virtual ~XMD5();
  XMD5(const XMD5&) = delete;
  XMD5& operator=(const XMD5&) = delete;

  void Init();
  void Update(const unsigned char* bytes, size_t count);
  void Final();
  // The 16-byte digest followed by a zero byte; valid after Final.
  const unsigned char* GetDigest() const { return digest_; }

 private:
  // EVP counts the message length in 64 bits as RFC 1321 requires; a 32-bit byte count would
  // give wrong digests for inputs of 4 GiB or more.
  EVP_MD_CTX* ctx_;
  unsigned char digest_[17] = {};
};
