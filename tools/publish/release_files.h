// The files of a release folder, as the update list describes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct ReleaseFile {
  std::filesystem::path source;  // the file in the release folder
  std::string name;              // relative name with "/" separators
  std::string md5;               // 32 uppercase hexadecimal digits
  std::string sha256;            // 64 lowercase hexadecimal digits
  uint64_t size = 0;
  int type = 0;  // 1: belongs under the third-party folder
};

// The MD5 (uppercase) and SHA-256 (lowercase) of a file; false when it cannot be read.
bool file_digests(const std::filesystem::path& file, std::string& md5, std::string& sha256);

// Every regular file below folder, sorted by name, with its MD5, SHA-256 and size. False with a
// message when the folder cannot be read or a file holds something other than files and folders.
bool scan_release(const std::filesystem::path& folder, int type, std::vector<ReleaseFile>& files,
                  std::string& error);

}  // namespace publish
