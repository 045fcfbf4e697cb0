// Whole-file reads and writes, sizes, listings, folder removal and resources written to files.
#include <cstdint>
#include <set>
#include <string_view>

#include "host/fs.h"
#include "host/resource.h"
#include "kx_common/other/other.h"

namespace kx_common::other_helper {

// A file that cannot be read and an empty file both give "".
std::string load_file_bytes(const std::wstring& path) {
  std::string bytes;
  if (!host::read_file(path, bytes)) return {};
  return bytes;
}

bool write_file(const std::wstring& path, const void* bytes, size_t count) {
  // Null is accepted with a count of 0, which passes on an empty text to write.
  if (bytes == nullptr && count > 0) return false;
  return host::write_file(path, std::string_view(static_cast<const char*>(bytes), count));
}

// A file of 4 GiB or more reports the largest 32-bit size rather than its size modulo 4 GiB.
uint32_t get_file_size(const std::wstring& path) {
  // The result 0 stands for an empty file, a failure, or anything that is not a regular file.
  if (!host::is_regular_file(path)) return 0;
  const int64_t size = host::file_size(path);
  if (size < 0) return 0;
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

namespace {

// A null list gives an empty set, which list_files takes as no filter. ".txt,.log" gives two
// entries, compared exactly, with their dots and letter case.
std::set<std::wstring> split_extensions(const wchar_t* extensions) {
  std::set<std::wstring> result;
  if (extensions == nullptr) return result;
  std::wstring_view rest(extensions);
  for (size_t comma = rest.find(L','); comma != std::wstring_view::npos; comma = rest.find(L',')) {
    result.emplace(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
  }
  // The last piece is added even when empty, so "" or a trailing comma also selects names without
  // a dot.
  result.emplace(rest);
  return result;
}

// The text from the last dot of the entry's own name, dot included; "" without a dot.
std::wstring extension_of(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  const size_t dot = path.rfind(L'.');
  // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

// Matches are appended to files, whose earlier content stays. A missing folder counts as an empty
// one.
bool list_files(const std::wstring& folder, std::vector<std::wstring>& files, bool recursive,
                const wchar_t* extensions, bool files_only) {
  if (!host::path_exists(folder)) return true;
  const std::set<std::wstring> wanted = split_extensions(extensions);
  std::vector<host::DirEntry> entries;
  const bool complete = host::list_directory(folder, recursive, entries);
  for (const host::DirEntry& entry : entries) {
    if (files_only && entry.is_directory) continue;
    // When folders are listed too, they pass the same extension filter.
    if (!wanted.empty() && wanted.count(extension_of(entry.path)) == 0) continue;
    files.push_back(entry.path);
  }
  // False can still come with the entries that were found.
  return complete;
}

bool remove_directory(const std::wstring& path, bool keep_removed) {
  if (!host::path_exists(path)) return true;
  if (!host::remove_all(path)) return false;
  // Without keep_removed the folder is created again, empty. A path that did not exist is left
  // absent.
  return keep_removed || host::create_directories(path);
}

bool save_resource_to_file(uint16_t resource_id, const wchar_t* resource_type,
                           const std::wstring& file_path) {
  if (resource_type == nullptr) return false;
  const std::span<const unsigned char> resource = host::find_resource(resource_type, resource_id);
  // Tested before writing, so a missing resource does not touch an existing file.
  if (resource.empty()) return false;
  return write_file(file_path, resource.data(), resource.size());
}

}  // namespace kx_common::other_helper
