/*
 * Reads the files of a skin by name from a folder or, through libzip, from an archive. The
 * factories at the end choose the source; both kinds tidy the name, check the size before reading
 * and answer nullopt on failure. The zip source indexes its entries once when built, so a Read is
 * one hash lookup, while the folder source asks the file system each time and leaves case to it.
 */
#include "dui/ui_skin_source.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "dui/ui_image_limits.h"
#include "host/text.h"

namespace DuiLib {

namespace {

// Turns "\img\a.png" into "img/a.png"; case is kept.
std::string normalise(const CDuiString& name) {
  std::string out = host::wide_to_utf8(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  while (out.starts_with("/")) out.erase(0, 1);
  return out;
}

class FolderSource : public SkinSource {
 public:
  explicit FolderSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<std::string> Read(const CDuiString& name) const override {
    std::string relative = normalise(name);
    // Refuses ".." anywhere, even in "a..b.png", because a parent step would lead out of folder_.
    if (relative.empty() || relative.find("..") != std::string::npos) return std::nullopt;
    std::error_code error;
    // The error_code overload reports a missing file without throwing, and the size is known
    // before any bytes are loaded.
    const uintmax_t size = std::filesystem::file_size(folder_ / relative, error);
    if (error || size > kMaxSkinFileBytes) return std::nullopt;
    std::ifstream in(folder_ / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  std::filesystem::path folder_;
};

// The name an entry is found by: "/" for "\" (zips written on Windows use it), no leading
// separator, case folded; "" when the name is no text.
std::string lookup_key(const CDuiString& name) {
  // The index and the lookups both use this key; a change made for only one of them would make
  // entries unfindable.
  return normalise(host::fold_case(name));
}

// Owns the archive from construction on and closes it in the destructor without writing anything
// back.
class ZipSource : public SkinSource {
 public:
  explicit ZipSource(zip_t* archive) : archive_(archive) {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      // libzip guesses the stored encoding and returns the name as UTF-8, the form the conversion
      // below expects.
      const char* stored = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (stored == nullptr) continue;
      const std::string key = lookup_key(host::utf8_to_wide(stored));
      if (!key.empty()) entries_.emplace(key, static_cast<zip_uint64_t>(i));  // the first wins
    }
  }
  ~ZipSource() override { zip_discard(archive_); }
  std::optional<std::string> Read(const CDuiString& name) const override {
    const auto found = entries_.find(lookup_key(name));
    // st.size means something only when ZIP_STAT_SIZE is set, so the flag is tested before the
    // limit, and both before the buffer is allocated.
    zip_stat_t st;
    if (found == entries_.end() || zip_stat_index(archive_, found->second, 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxSkinFileBytes)
      return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive_, found->second, 0);
    if (file == nullptr) return std::nullopt;
    std::string bytes(st.size, '\0');
    zip_int64_t got = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    // A short read counts as a failure, so no partial file is returned. An entry of size 0 passes
    // and yields an empty string, not nullopt.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::nullopt;
    return bytes;
  }

 private:
  zip_t* archive_;
  std::unordered_map<std::string, zip_uint64_t> entries_;
};

}  // namespace

std::unique_ptr<SkinSource> SkinSource::FromFolder(const CDuiString& folder) {
  return std::make_unique<FolderSource>(std::filesystem::path(host::wide_to_utf8(folder)));
}

std::unique_ptr<SkinSource> SkinSource::FromZipFile(const CDuiString& path) {
  int error = 0;
  zip_t* archive = zip_open(host::wide_to_utf8(path).c_str(), ZIP_RDONLY, &error);
  // The libzip error code is dropped; callers learn only that opening failed.
  if (archive == nullptr) return nullptr;
  return std::make_unique<ZipSource>(archive);
}

std::unique_ptr<SkinSource> SkinSource::FromZipMemory(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return nullptr;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It reads from the caller's bytes in place, for as
  // long as the archive is open.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  // zip_open_from_source takes over the source only on success; after a failure it still has to be
  // freed here.
  if (archive == nullptr && source != nullptr) zip_source_free(source);
  zip_error_fini(&error);
  if (archive == nullptr) return nullptr;
  return std::make_unique<ZipSource>(archive);
}

}  // namespace DuiLib
