// Whether a file is the one an update list entry names: its MD5, and its SHA-256 when the list
// gave one.
#pragma once

#include <string>

struct UpdateItem;

namespace launcher_core {

// Which of the item's digests the given ones miss: "MD5", "SHA-256" (when the list gave one), or
// null when both match.
const char* digest_mismatch(const UpdateItem& item, const std::wstring& md5,
                            const std::wstring& sha256);

// Whether the file is the one the item names; its digests are taken whole.
bool is_file_of(const std::wstring& file, const UpdateItem& item);

}  // namespace launcher_core
