#include "launcher_core/install_batch.h"

#include "host/text.h"
#include "launcher_core/windows_errors.h"

namespace launcher_core {
namespace {

// The installed file shares its data with the staged one where it can: nothing is written twice.
// The staged file stays a download to be reused only while its digest is the list's, so a
// change made to the installed file in place costs no more than a new download.
bool copy(const std::wstring& staged, const std::wstring& target, host::PendingFile& file) {
  return file.Open(target) && file.LinkFrom(staged) && file.Close();
}

}  // namespace

int InstallBatch::Add(const std::wstring& staged, const std::wstring& target) {
  // Two spellings of one new file would make two files until the first is in place.
  if (folded_targets_.contains(host::fold_case(target))) {
    if (const int code = Commit(); code != 0) return code;
  }
  host::PendingFile file;
  bool copied = copy(staged, target, file);
  // The files waiting here hold disk space beside the ones they replace; once they are in place
  // the copy has the room it had when files were installed one by one.
  if (!copied && file.DiskFull() && !files_.empty()) {
    if (const int code = Commit(); code != 0) return code;
    file = host::PendingFile();
    copied = copy(staged, target, file);
  }
  if (!copied) {
    // The files listed before this one stay installed, as they would be one at a time.
    file = host::PendingFile();
    if (const int code = Commit(); code != 0) return code;
    return file_error_code(staged, target);
  }
  if (files_.empty()) {
    first_staged_ = staged;
    first_target_ = target;
  }
  files_.push_back(std::move(file));
  folded_targets_.insert(host::fold_case(target));
  return 0;
}

int InstallBatch::Commit() {
  if (files_.empty()) return 0;
  const bool ok = host::commit_files(files_);
  // Which file could not be put in place is not known; the first one stands for the batch.
  const int code = ok ? 0 : file_error_code(first_staged_, first_target_);
  files_.clear();
  folded_targets_.clear();
  return code;
}

}  // namespace launcher_core
