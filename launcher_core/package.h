// Packages of the update list and their extraction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace launcher_core {

// The two archives the list may carry: "product.zip" and "third_party.zip" anywhere in the text,
// with their case.
bool is_package_name(std::wstring_view name);

// Extracts every entry of a package below directory (created when missing), all or nothing (see
// kx_common::other_helper::extract_zip_entries). Entries that would leave the directory and
// symbolic links are skipped. The entries may expand to at most 100 times package_bytes (never
// less than 64 MiB). 0 when every entry is in place, else the Windows error code of the failure.
int install_package(const std::wstring& archive, const std::wstring& directory,
                    int64_t package_bytes);

// The same, bounded by the archive's own size; true when every entry is in place.
bool extract_zip(const std::wstring& archive, const std::wstring& directory);

}  // namespace launcher_core
