/*
 * Compares a file's digests with those of its list entry, letter case aside. The MD5 must match in
 * every case, while the SHA-256 counts only when the entry has one.
 */
#include "launcher_core/item_check.h"

#include "host/text.h"
#include "kx_common/other/other.h"
#include "launcher_core/launcher_core.h"

namespace launcher_core {
namespace {

// An empty actual digest matches nothing, not even an empty expected one.
bool SameDigest(const std::wstring& actual, const std::wstring& expected) {
  return !actual.empty() && host::equal_no_case(actual, expected);
}

}  // namespace

const char* digest_mismatch(const UpdateItem& item, const std::wstring& md5,
                            const std::wstring& sha256) {
  if (!SameDigest(md5, item.md5)) return "MD5";
  if (!item.sha256.empty() && !SameDigest(sha256, item.sha256)) return "SHA-256";
  return nullptr;
}

bool is_file_of(const std::wstring& file, const UpdateItem& item) {
  namespace oh = kx_common::other_helper;
  // Without a SHA-256 in the entry, only the MD5 is computed.
  if (item.sha256.empty()) return SameDigest(oh::get_file_md5_upper(file), item.md5);
  std::wstring md5;
  std::wstring sha256;
  return oh::get_file_md5_sha256(file, md5, sha256) &&
         digest_mismatch(item, md5, sha256) == nullptr;
}

}  // namespace launcher_core
