// The hand-over to the updater copy: the running launcher cannot replace its own file, so a copy
// of it installs the update.
#include <cstdint>
#include <vector>

#include "host/fs.h"
#include "host/shell.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"
#include "kx_common/process/process_helper.h"
#include "launcher_core/launcher_core.h"
#include "launcher_core/windows_errors.h"

bool LauncherCoreWrapper::IsUpdaterRunning(
    const kx_common::process_helper::ProcessList& now) const {
  std::vector<kx_common::process_helper::ProcessId> ids;
  kx_common::process_helper::find_process_ids(kx_common::other_helper::get_file_name(updater_path_),
                                              ids, 0, now);
  return ids.size() >= 2;
}

bool LauncherCoreWrapper::RenameLaunch() {
  host::delete_file(updater_path_);
  host::copy_file_replace(self_path_, updater_path_);
  const std::wstring command_line = GetRenameLaunchCmd();
  kx_common::process_helper::ProcessInformation information;
  if (kx_common::process_helper::start_process(updater_path_.c_str(), command_line.c_str(), nullptr,
                                               information)) {
    return true;
  }
  KX_LOG(LOG_LEVEL_FATAL, "RenameLaunch FAILED[%d]", launcher_core::file_error_code(updater_path_));
  host::delete_file(updater_path_);
  return false;
}

void LauncherCoreWrapper::DeleteUpdaterCopy() const {
  host::delete_program_file(updater_path_);
}
