// Extraction of the entries of a ZIP archive whose names contain a given text.
#pragma once

#include <string>

namespace kx_common::other_helper {

// Extracts every entry whose stored name contains name_part (case-sensitive; "" matches every
// entry) below destination (created when the archive exists), under its stored name, replacing
// existing files through a temporary file and a rename. Entry names are outside input: absolute
// names, drive letters and ".." components are skipped, as are symbolic links and entries that fail
// their CRC; one failed entry does not stop the others. False when the archive is missing, cannot
// be opened or gives no entry count; true once it was listed, whether or not an entry matched.
bool extract_zip_entries(const std::wstring& archive, const std::wstring& name_part,
                         const std::wstring& destination);

}  // namespace kx_common::other_helper
