/*
 * Turns a failed file operation into an error code by probing the source, then the target's parent
 * folder; otherwise it reports access denied.
 */
#include "launcher_core/windows_errors.h"

#include "host/fs.h"
#include "kx_common/other/other.h"

namespace launcher_core {

int file_error_code(const std::wstring& from, const std::wstring& to) {
  if (!host::is_regular_file(from)) return kErrorFileNotFound;
  if (!to.empty() && !host::is_directory(kx_common::other_helper::get_parent_path(to))) {
    return kErrorPathNotFound;
  }
  return kErrorAccessDenied;
}

}  // namespace launcher_core
