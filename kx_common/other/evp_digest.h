// A message digest over OpenSSL's EVP interface, taken incrementally: MD5 for what the update
// list and the services name by MD5, SHA-256 for the files of a signed update list.
#pragma once

#include <cstddef>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace kx_common {

class EvpDigest {
 public:
  enum class Kind { kMd5, kSha256 };

  explicit EvpDigest(Kind kind);  // ready for Update without a separate Init
  virtual ~EvpDigest();
  EvpDigest(const EvpDigest&) = delete;
  EvpDigest& operator=(const EvpDigest&) = delete;

  void Init();
  void Update(const unsigned char* bytes, size_t count);
  void Final();
  // The digest (16 or 32 bytes) followed by a zero byte; valid after Final, all zero when the
  // digest could not be taken.
  const unsigned char* Digest() const { return digest_; }
  size_t Size() const { return kind_ == Kind::kMd5 ? 16 : 32; }
  // The digest as hexadecimal digits; valid after Final.
  std::string Hex(bool upper) const;

 private:
  Kind kind_;
  // EVP counts the message length in 64 bits: inputs of 4 GiB and more digest correctly.
  EVP_MD_CTX* ctx_;
  unsigned char digest_[33] = {};
};

}  // namespace kx_common
