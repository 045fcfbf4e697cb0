// Signed update lists. A signed list is the list as published, followed by one signature block
//   <!--KX-LIST-SIGNATURE ed25519 KEYID SIGNATURE-->
// and nothing but white space: KEYID is the first 8 bytes of the signing key's public key and
// SIGNATURE the Ed25519 signature of every byte before the block, both in hexadecimal. Launchers
// that do not verify read the block as an XML comment after the root element and ignore it; so
// do they the list's release version (the root's child "Version") and the SHA-256 of each entry
// (its child "SHA256").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kx_common/other/ed25519.h"

namespace launcher_core {

using kx_common::other_helper::Ed25519PublicKey;
using kx_common::other_helper::Ed25519Signature;

struct UpdateKey {
  Ed25519PublicKey key{};
  std::string id;  // 16 lowercase hexadecimal digits: the key's first 8 bytes
};

// "HEX" or "HEX,HEX", each the 64 hexadecimal digits of a public key; false when the text has
// another shape ("" gives no key and true).
bool parse_update_keys(std::string_view text, std::vector<UpdateKey>& keys);
// The key's 64 lowercase hexadecimal digits, as the build setting takes them.
std::string update_key_hex(const Ed25519PublicKey& key);
std::string update_key_id(const Ed25519PublicKey& key);
// The block that signs the bytes before it.
std::string signature_block(const Ed25519PublicKey& key, const Ed25519Signature& signature);

enum class ListTrust {
  kVerified,
  kUnsigned,
  kMalformedSignature,
  kTwoSignatures,
  kUnknownKey,
  kBadSignature,
  kNoVersion,
  kOlderRelease,
};

struct ListCheck {
  ListTrust trust = ListTrust::kUnsigned;
  size_t signed_size = 0;   // bytes the signature covers, the list without its block
  std::string key_id;       // of the block, once it was read
  int release_version = 0;  // once the signature verified
};

// Checks a list against the keys and the running launcher's version: verified only when its one
// signature block is the signature of a key of keys and its release is not older than
// running_version.
ListCheck check_list(std::string_view text, const std::vector<UpdateKey>& keys,
                     int running_version);
// Why a list is not verified, for the log.
std::string describe(const ListCheck& check, int running_version);

// The root's child "Version" as a positive decimal number; false without one.
bool read_release_version(std::string_view xml, int& version);
// 64 hexadecimal digits, either case.
bool is_sha256_hex(std::wstring_view text);

}  // namespace launcher_core
