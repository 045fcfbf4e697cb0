// MD5 (RFC 1321) over OpenSSL's EVP interface, with the incremental interface of the original.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct evp_md_ctx_st EVP_MD_CTX;

class XMD5 {
 public:
  XMD5();
  virtual ~XMD5();
  XMD5(const XMD5&) = delete;
  XMD5& operator=(const XMD5&) = delete;

  void Init();
  void Update(const unsigned char* bytes, size_t count);
  void Final();
  // The 16-byte digest followed by a zero byte; valid after Final.
  const unsigned char* GetDigest() const { return digest_; }

 private:
  EVP_MD_CTX* ctx_;
  uint32_t byte_count_ = 0;  // counted in 32 bits, as documented
  unsigned char digest_[17] = {};
};
