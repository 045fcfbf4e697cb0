// The update list document: a root element holding "Version" (the release), "Product"
// (attribute "basechannel", one entry per single file) and "ZipFiles" (one entry per package).
// Each entry holds the elements "N" (name, "\" separators), "M" (MD5), "URL", "L" (size),
// "SHA256", for third-party files "TP" 1, and "D" (attributes "s" size and "m" MD5, the URL as
// text) when the file has a side file.
#pragma once

#include <string>
#include <vector>

#include "release_files.h"

namespace publish {

// A file's side file: <D s="SIZE" m="MD5">URL</D> in its entry.
struct SideFileRef {
  std::string url;
  uint64_t size = 0;
  std::string md5;
};

struct ListEntry {
  std::string name;
  std::string md5;
  std::string sha256;
  std::string url;
  uint64_t size = 0;
  int type = 0;
  SideFileRef side;  // no URL when the file has none
};

// URL of a published file: base, then each component of its name ("/" separators) escaped.
std::string file_url(const std::string& base, const std::string& name);

std::string make_update_list(int version, const std::string& channel,
                             const std::vector<ListEntry>& files,
                             const std::vector<ListEntry>& packages);

}  // namespace publish
