// The keys of signed update lists: `publish keygen` makes a pair, `--sign-key` signs with its
// private half.
#pragma once

#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace publish {

inline constexpr char kPrivateKeyFile[] = "private_key.pem";
inline constexpr char kPublicKeyFile[] = "public_key.hex";

// Makes an Ed25519 key pair in folder (created when missing): the private key in PEM (PKCS #8,
// readable and writable by its owner only) and the public key as the 64 hexadecimal digits that
// the launcher's build setting takes. Never replaces a key: false with a message when either
// file exists or cannot be written.
bool make_key_pair(const std::filesystem::path& folder, std::string& public_hex,
                   std::string& error);

struct KeyFree {
  void operator()(EVP_PKEY* key) const;
};

class ListSigner {
 public:
  // False with a message when the file holds no Ed25519 private key.
  bool Load(const std::filesystem::path& file, std::string& error);
  // The list followed by its signature block; "" when it could not be signed.
  std::string Sign(const std::string& list) const;
  // The key id the block names (the public key's first 8 bytes in hexadecimal).
  std::string KeyId() const;

 private:
  std::unique_ptr<EVP_PKEY, KeyFree> key_;
};

}  // namespace publish
