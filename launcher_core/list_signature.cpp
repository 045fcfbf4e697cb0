/*
 * Decides whether an update list may be trusted. check_list cuts the text at its last signature
 * block, lets read_block split that block into key id and signature, finds the id among the keys
 * from parse_update_keys and verifies every byte before the block. The list is parsed as XML for
 * its release number after that. No state is shared: the outcome travels in a ListCheck, which
 * describe turns into log text. signature_block writes the same form that read_block accepts, so
 * the two must change together.
 */
#include "launcher_core/list_signature.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>

#include "kx_common/other/other.h"

namespace launcher_core {

namespace {

namespace oh = kx_common::other_helper;

constexpr std::string_view kBlockStart = "<!--KX-LIST-SIGNATURE";
constexpr std::string_view kAlgorithm = " ed25519 ";
constexpr std::string_view kBlockEnd = "-->";
constexpr std::string_view kXmlSpace = " \t\r\n";
constexpr size_t kKeyIdBytes = 8;

// One body serves the narrow text of the signature code and the wide text of is_sha256_hex. Empty
// text passes, so each caller also fixes the length.
template <typename Char>
bool is_hex(std::basic_string_view<Char> text) {
  return std::all_of(text.begin(), text.end(), [](Char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Exactly the hexadecimal digits of out, either case.
template <size_t N>
bool decode_hex(std::string_view text, std::array<uint8_t, N>& out) {
  // The length is tested first, so hex_decode never gets more digits than out holds: a 32-byte key
  // needs exactly 64.
  return text.size() == 2 * N && is_hex(text) &&
         oh::hex_decode(text.data(), text.size(), out.data(), N) == N;
}

std::string hex_of(const uint8_t* bytes, size_t count) {
  std::string hex(2 * count, '\0');
  oh::hex_encode(bytes, count, hex.data(), hex.size());
  // Lower case on both sides, here and in read_block, lets check_list compare key ids with a plain
  // ==.
  return oh::to_lower(hex.c_str());
}

// The key id and signature of a block that is exactly
// "<!--KX-LIST-SIGNATURE ed25519 KEYID SIGNATURE-->".
bool read_block(std::string_view block, std::string& key_id, Ed25519Signature& signature) {
  // The markers cannot overlap, since the first ends in "E" and the second begins with "-", so
  // both can be cut off without running past the end.
  if (!block.starts_with(kBlockStart) || !block.ends_with(kBlockEnd)) return false;
  block.remove_prefix(kBlockStart.size());
  block.remove_suffix(kBlockEnd.size());
  if (!block.starts_with(kAlgorithm)) return false;
  block.remove_prefix(kAlgorithm.size());
  const size_t blank = block.find(' ');
  // Without a blank, find gives npos, which also differs from 16 and fails here.
  if (blank != 2 * kKeyIdBytes || !is_hex(block.substr(0, blank))) return false;
  key_id = oh::to_lower(std::string(block.substr(0, blank)).c_str());
  // All that remains must be the 128 digits of the signature, so a second blank or a further field
  // fails. key_id is already set by then, even when this returns false.
  return decode_hex(block.substr(blank + 1), signature);
}

}  // namespace

bool parse_update_keys(std::string_view text, std::vector<UpdateKey>& keys) {
  keys.clear();
  if (text.empty()) return true;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    UpdateKey key;
    // Without a comma, npos - start still reaches past the end and substr clamps it. A trailing
    // comma leaves an empty last piece, which fails, as does a third key.
    if (!decode_hex(text.substr(start, comma - start), key.key) || keys.size() == 2) {
      keys.clear();
      return false;
    }
    key.id = update_key_id(key.key);
    keys.push_back(key);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

std::string update_key_hex(const Ed25519PublicKey& key) {
  return hex_of(key.data(), key.size());
}

std::string update_key_id(const Ed25519PublicKey& key) {
  return hex_of(key.data(), kKeyIdBytes);
}

// The result has to follow the signed bytes directly: a line break put before it would count as
// part of the list and break the signature.
std::string signature_block(const Ed25519PublicKey& key, const Ed25519Signature& signature) {
  return std::string(kBlockStart) + std::string(kAlgorithm) + update_key_id(key) + " " +
         hex_of(signature.data(), signature.size()) + std::string(kBlockEnd);
}

ListCheck check_list(std::string_view text, const std::vector<UpdateKey>& keys,
                     int running_version) {
  ListCheck check;
  const size_t last = text.find_last_not_of(kXmlSpace);
  // Searching backwards finds the last block, and white space after it is not counted. Blank text
  // gives npos and stays kUnsigned, the default.
  const size_t start = last == std::string_view::npos ? last : text.rfind(kBlockStart, last);
  if (start == std::string_view::npos) return check;
  check.trust = ListTrust::kMalformedSignature;
  Ed25519Signature signature{};
  // The piece runs to the last character that is not white space, so anything written after "-->"
  // makes the block malformed.
  if (!read_block(text.substr(start, last + 1 - start), check.key_id, signature)) return check;
  const std::string_view list = text.substr(0, start);
  // One signature for one list: a block inside the signed bytes makes it two lists in one.
  if (list.find(kBlockStart) != std::string_view::npos) {
    check.trust = ListTrust::kTwoSignatures;
    return check;
  }
  const auto key = std::find_if(keys.begin(), keys.end(),
                                [&](const UpdateKey& k) { return k.id == check.key_id; });
  // The order matters: the XML parser sees the list only once a known key has vouched for its
  // bytes.
  if (key == keys.end()) {
    check.trust = ListTrust::kUnknownKey;
  } else if (!oh::ed25519_verify(key->key, list, signature)) {
    check.trust = ListTrust::kBadSignature;
  } else if (!read_release_version(list, check.release_version)) {
    check.trust = ListTrust::kNoVersion;
  } else {
    // An equal release passes, so a launcher can repair its own version: when 120 runs, a list for
    // 120 is verified and one for 119 is older.
    check.trust =
        check.release_version < running_version ? ListTrust::kOlderRelease : ListTrust::kVerified;
    check.signed_size = start;
  }
  return check;
}

std::string describe(const ListCheck& check, int running_version) {
  switch (check.trust) {
    case ListTrust::kVerified:
      return oh::string_format("release %d signed by key %s", check.release_version,
                               check.key_id.c_str());
    case ListTrust::kUnsigned:
      return "it is not signed";
    case ListTrust::kMalformedSignature:
      return "its signature block is malformed";
    case ListTrust::kTwoSignatures:
      return "it carries more than one signature block";
    case ListTrust::kUnknownKey:
      return oh::string_format("it is signed by key %s, which this launcher does not carry",
                               check.key_id.c_str());
    case ListTrust::kBadSignature:
      return oh::string_format("its signature does not verify with key %s", check.key_id.c_str());
    case ListTrust::kNoVersion:
      return "it names no release version";
    case ListTrust::kOlderRelease:
      return oh::string_format("release %d is older than this launcher's %d", check.release_version,
                               running_version);
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return {};
}

bool read_release_version(std::string_view xml, int& version) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = doc.RootElement();
  const tinyxml2::XMLElement* element = root ? root->FirstChildElement("Version") : nullptr;
  const char* text = element ? element->GetText() : nullptr;
  std::string_view digits = text ? std::string_view(text) : std::string_view();
  const size_t first = digits.find_first_not_of(kXmlSpace);
  if (first == std::string_view::npos) return false;
  // For " 120\n" first is 1 and the last digit is at 3, so three characters remain.
  digits = digits.substr(first, digits.find_last_not_of(kXmlSpace) + 1 - first);
  // from_chars stores what it could read before the checks below: "12x" leaves 12 in version and
  // still returns false. "-3" is read whole and fails as not positive.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  return ec == std::errc() && end == digits.data() + digits.size() && version > 0;
}

bool is_sha256_hex(std::wstring_view text) {
  return text.size() == 64 && is_hex(text);
}

}  // namespace launcher_core
