// Extraction of the entries of a ZIP archive whose names contain a given text.
#pragma once

#include <cstdint>
#include <string>

namespace kx_common::other_helper {

enum class ZipResult {
  kDone,         // every matching entry is in place
  kNoArchive,    // missing, not an archive, or no entry count
  kRefused,      // an entry declares more than the limits allow
  kDamaged,      // an entry does not expand to its declared size and CRC
  kDiskFull,     // an entry could not be written for lack of space
  kWriteFailed,  // an entry could not be written or put in place
};

// Bytes the entries may expand to, checked against their declared sizes before anything is
// written; an entry that expands past its declared size is damaged.
struct ZipLimits {
  uint64_t entry_bytes = 0;  // one entry
  uint64_t total_bytes = 0;  // all extracted entries together
};

// For an archive of archive_bytes: at most ratio expanded bytes per archive byte in all, but
// never less than floor_bytes; no entry above entry_cap.
ZipLimits zip_limits(uint64_t archive_bytes, uint64_t ratio, uint64_t floor_bytes,
                     uint64_t entry_cap);

// Extracts every entry whose stored name contains name_part (case-sensitive; "" matches every
// entry) below destination (created when the archive exists), under its stored name. Entry
// names are outside input: absolute names, drive letters and ".." components are skipped, as are
// symbolic links. All or nothing: the entries are expanded into temporary files beside their
// targets (on several threads), made durable together and only then renamed over the installed
// files, so a refused, damaged or unwritable entry leaves every target as it was.
ZipResult extract_zip_entries(const std::wstring& archive, const std::wstring& name_part,
                              const std::wstring& destination, const ZipLimits& limits);

// The same within the limits of a skin package; true for kDone, whether or not an entry matched.
bool extract_zip_entries(const std::wstring& archive, const std::wstring& name_part,
                         const std::wstring& destination);

}  // namespace kx_common::other_helper
