#include "kx_common/other/zip_entries.h"

#include <zip.h>

#include <memory>

#include "host/fs.h"
#include "host/path.h"
#include "kx_common/other/other.h"

namespace kx_common::other_helper {

namespace {

// File type bits of a UNIX mode in the upper half of an entry's external attributes.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixSymlink = 0120000;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

bool is_symlink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixSymlink;
}

// The whole entry; false when it cannot be read to its end, where libzip checks the CRC.
bool read_entry(zip_t* archive, zip_uint64_t index, std::string& bytes) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return false;
  zip_stat_t stat;
  if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    bytes.reserve(stat.size);
  }
  char buffer[1 << 16];
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

void extract_entry(zip_t* archive, zip_uint64_t index, const std::wstring& name_part,
                   const std::wstring& destination) {
  const char* stored = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (stored == nullptr) return;
  const std::wstring name = utf8_to_wide(stored);
  if (name.find(name_part) == std::wstring::npos || is_symlink(archive, index)) return;
  const std::wstring relative = host::sanitize_relative(name);
  if (relative.empty()) return;
  const std::wstring target = host::join(destination, relative);
  if (name.back() == L'/' || name.back() == L'\\') {
    host::create_directories(target);
    return;
  }
  host::create_directories(get_parent_path(target));
  std::string bytes;
  if (read_entry(archive, index, bytes)) host::write_file_atomic(target, bytes);
}

}  // namespace

bool extract_zip_entries(const std::wstring& archive, const std::wstring& name_part,
                         const std::wstring& destination) {
  if (!host::is_regular_file(archive)) return false;
  if (!host::is_directory(destination)) host::create_directories(destination);
  int error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> zip(
      zip_open(host::native_path(archive).c_str(), ZIP_RDONLY, &error));
  if (!zip) return false;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) return false;
  for (zip_int64_t i = 0; i < count; ++i) {
    extract_entry(zip.get(), static_cast<zip_uint64_t>(i), name_part, destination);
  }
  return true;
}

}  // namespace kx_common::other_helper
