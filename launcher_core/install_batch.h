// Single files of an update put in place together: each is linked to its staged file (or copied,
// where no link can be made) under a temporary name beside its target, and one durability pass
// and the renames install them all, instead of a durable copy of its own per file. No target is
// ever seen half written.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "host/fs.h"

namespace launcher_core {

class InstallBatch {
 public:
  // Prepares the staged file for its target. 0 when it waits for Commit, else the Windows error
  // code of the failed copy; the files added before it are then already in place.
  int Add(const std::wstring& staged, const std::wstring& target);
  // Installs the waiting files and makes them durable: 0, or the error code of a failed copy.
  int Commit();

 private:
  std::vector<host::PendingFile> files_;
  // The first waiting file stands for the batch when the batch cannot be put in place.
  std::wstring first_staged_;
  std::wstring first_target_;
  std::unordered_set<std::wstring> folded_targets_;
};

}  // namespace launcher_core
