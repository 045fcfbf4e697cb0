// The hand-over to the updater copy: the running launcher cannot replace its own file, so a copy
// of it installs the update.
#include <cstdint>
#include <vector>

#include "host/fs.h"
#include "host/process.h"
#include "host/shell.h"
#include "host/text.h"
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

int LauncherCoreWrapper::HandOverRefusal(const std::wstring& command_line) const {
  // The updater copy would start a launcher that finds the same work again, and so on for ever.
  if (!list_digest_.empty() && list_digest_ == installed_list_) {
    KX_LOG(LOG_LEVEL_ERROR, "the list installed last[%s] still leaves work: no new hand-over",
           log_excerpt(xml_url_).c_str());
    return kContentMismatch;
  }
  if (!HasRoomForDownloads()) return launcher_core::kErrorDiskFull;
  if (const size_t units = host::utf16_units(command_line); units > host::kMaxCommandLineUnits) {
    KX_LOG(LOG_LEVEL_ERROR, "the hand-over text of %zu characters does not fit a command line",
           units);
    return launcher_core::kErrorFilenameExcedRange;
  }
  return 0;
}

bool LauncherCoreWrapper::RenameLaunch() {
  const std::wstring command_line = GetRenameLaunchCmd();
  // The launcher then starts the installed client, with the reason reported.
  if (const int refused = HandOverRefusal(command_line); refused != 0) {
    SetErrorDesc(kNotifyFailed, refused, std::string());
    return false;
  }
  host::delete_file(updater_path_);
  host::copy_file_replace(self_path_, updater_path_);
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
