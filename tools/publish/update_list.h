// The update list document: a root element holding "Version" (the release), "Product"
// (attribute "basechannel", one entry per single file) and "ZipFiles" (one entry per package).
// Each entry holds the elements "N" (name, "\" separators), "M" (MD5), "URL", "L" (size),
// "SHA256" and, for third-party files, "TP" 1.
#pragma once

#include <string>
#include <vector>

#include "release_files.h"

namespace publish {

struct ListEntry {
  std::string name;
  std::string md5;
  std::string sha256;
  std::string url;
  uint64_t size = 0;
  int type = 0;
};

std::string make_update_list(int version, const std::string& channel,
                             const std::vector<ListEntry>& files,
                             const std::vector<ListEntry>& packages);

}  // namespace publish
