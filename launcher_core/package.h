// Packages of the update list and their extraction.
#pragma once

#include <string>
#include <string_view>

namespace launcher_core {

// The two archives the list may carry: "product.zip" and "third_party.zip" anywhere in the text,
// with their case.
bool is_package_name(std::wstring_view name);

// Extracts every entry of a ZIP archive below directory (created when missing), replacing
// existing files through a temporary file and a rename. Entries that would leave the directory,
// symbolic links and entries that fail their CRC are skipped; one failed entry does not stop the
// others. False when the archive is missing, cannot be opened or has no entry count.
bool extract_zip(const std::wstring& archive, const std::wstring& directory);

}  // namespace launcher_core
