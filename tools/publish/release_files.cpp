/*
 * Turns a folder tree into a list of release files with their names, sizes, digests and type.
 * scan_release walks the tree and has file_digests hash each regular file it meets. It collects
 * into a list of its own and appends to the caller's only after the whole walk has succeeded, so a
 * failed scan adds nothing.
 */
#include "release_files.h"

#include <algorithm>

#include "kx_common/other/other.h"

namespace publish {

bool file_digests(const std::filesystem::path& file, std::string& md5, std::string& sha256) {
  namespace oh = kx_common::other_helper;
  std::wstring md5_upper;
  std::wstring sha256_lower;
  if (!oh::get_file_md5_sha256(oh::utf8_to_wide(file.string()), md5_upper, sha256_lower)) {
    return false;
  }
  md5 = oh::wide_to_utf8(md5_upper);
  sha256 = oh::wide_to_utf8(sha256_lower);
  return true;
}

bool scan_release(const std::filesystem::path& folder, int type, std::vector<ReleaseFile>& files,
                  std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  std::vector<ReleaseFile> found;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    // A link or device in a release is a mistake; the client could not install it anyway.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) {
      error = it->path().string() + " is not a regular file";
      return false;
    }
    ReleaseFile file;
    file.source = it->path();
    // Names are relative with forward slashes, such as data/a.txt, whatever folder was scanned.
    file.name = it->path().lexically_relative(folder).generic_string();
    file.size = it->file_size(ec);
    if (!file_digests(it->path(), file.md5, file.sha256)) {
      error = "cannot read " + it->path().string();
      return false;
    }
    file.type = type;
    // Tests the size query above before the loop's increment overwrites ec.
    if (ec) {
      error = "cannot read " + it->path().string();
      return false;
    }
    found.push_back(std::move(file));
  }
  // A failure to open the folder or to step onward ends the loop early and shows up here.
  if (ec) {
    error = "cannot list " + folder.string() + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting by name gives repeated scans the same order.
  std::sort(found.begin(), found.end(),
            [](const ReleaseFile& a, const ReleaseFile& b) { return a.name < b.name; });
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

}  // namespace publish
