#include "kx_common/other/zip_archive.h"

#include <zip.h>

#include "host/path.h"
#include "host/text.h"

namespace kx_common::other_helper {

namespace {

// File type bits of a UNIX mode in the upper half of an entry's external attributes.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixSymlink = 0120000;

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

bool is_symlink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixSymlink;
}

}  // namespace

void ZipArchive::Closer::operator()(zip* archive) const {
  zip_discard(archive);
}

bool ZipArchive::Open(const std::wstring& path) {
  int error = 0;
  zip_.reset(zip_open(host::native_path(path).c_str(), ZIP_RDONLY, &error));
  return zip_ != nullptr;
}

int64_t ZipArchive::Count() const {
  return zip_ ? zip_get_num_entries(zip_.get(), 0) : -1;
}

ZipArchive::Entry ZipArchive::Describe(uint64_t index) const {
  Entry entry;
  const char* raw = zip_get_name(zip_.get(), index, ZIP_FL_ENC_RAW);
  if (raw == nullptr) return entry;
  const std::string stored = raw;
  const char* guessed = zip_get_name(zip_.get(), index, ZIP_FL_ENC_GUESS);
  entry.name = decode_entry_name(stored, guessed ? guessed : "");
  entry.is_link = is_symlink(zip_.get(), index);
  zip_stat_t stat;
  if (zip_stat_index(zip_.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    entry.sized = true;
    entry.size = stat.size;
  }
  return entry;
}

ZipArchive::Read ZipArchive::Stream(uint64_t index, uint64_t size, std::string& buffer,
                                    const std::function<bool(std::string_view)>& sink) const {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip_.get(), index, 0));
  if (!entry) return Read::kDamaged;
  uint64_t got = 0;
  for (;;) {
    const uint64_t left = size - got;
    const uint64_t want = left < buffer.size() ? left + 1 : buffer.size();
    // libzip checks the CRC and the declared size when it reaches the end.
    const zip_int64_t n = zip_fread(entry.get(), buffer.data(), want);
    if (n < 0) return Read::kDamaged;
    if (n == 0) return got == size ? Read::kDone : Read::kDamaged;
    got += static_cast<uint64_t>(n);
    if (got > size) return Read::kDamaged;
    if (!sink(std::string_view(buffer.data(), static_cast<size_t>(n)))) return Read::kSinkFailed;
  }
}

std::wstring decode_entry_name(std::string_view stored, std::string_view guessed) {
  if (host::is_valid_utf8(stored)) return host::utf8_to_wide(stored);
  std::wstring name = host::gb18030_to_wide(stored);
  return name.empty() ? host::utf8_to_wide(guessed) : name;
}

}  // namespace kx_common::other_helper
