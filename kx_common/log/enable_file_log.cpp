#include "host/fs.h"
#include "host/path.h"
#include "kx_common/log/event_log.h"
#include "kx_common/log/logger.h"

namespace kx_common::other_helper {

bool enable_file_log(bool readable, ModuleHandle module, bool scramble) {
  // Up to the first ".": launcher.exe logs as "launcher".
  const std::wstring module_name = get_file_title(host::exe_path());
  const std::wstring log_folder = host::join(get_module_dir(module), L"lg_log");
  if (!host::is_directory(log_folder)) host::create_directories(log_folder);
  EventLog::Instance().InitTables();

  // A logger stored earlier is abandoned, not freed: other threads may still hold it.
  g_logger = new Logger(module_name, host::join(log_folder, module_name + L"_log"));
  g_logger->SetLevelByName(L"all");
  if (scramble || !readable) g_logger->EnableScramble();

  // The start entry is part of the record: its file, function and line are the documented ones,
  // and its text was stored in the ANSI code page.
  g_logger->Print(LOG_LEVEL_INFO, "other.cpp", "kx_common::other_helper::enable_file_log", 809,
                  "%s", ansi_to_utf8("开始").c_str());
  return true;
}

}  // namespace kx_common::other_helper
