// Ed25519 signatures (RFC 8032) checked with OpenSSL's EVP interface.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kx_common::other_helper {

using Ed25519PublicKey = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;

// True when signature is the key's signature of exactly these bytes.
bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message,
                    const Ed25519Signature& signature);

}  // namespace kx_common::other_helper
