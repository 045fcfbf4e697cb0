/*
 * Checks an Ed25519 signature over a complete message with OpenSSL. The raw key bytes become a key
 * object, a fresh context is set up with it, and one call verifies the message. A failure in any
 * of these steps gives false, the same answer as a wrong signature, and the owning pointers free
 * both objects on every return.
 */
#include "kx_common/other/ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace kx_common::other_helper {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message,
                    const Ed25519Signature& signature) {
  const std::unique_ptr<EVP_PKEY, KeyFree> public_key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!public_key || !context) return false;
  // Ed25519 hashes the message itself: no digest is named, and it is verified in one call.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) {
    return false;
  }
  // Only 1 means a match; errors can be negative, so a test for non-zero would accept them.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace kx_common::other_helper
