/*
 * Passes the window's requests on to the launcher core, adding what the window needs around them:
 * the error code of a failed start, a wait before the relaunch, and an orderly end of the process.
 * The window knows only the WindowCore interface, so it never touches CoreWrapper itself.
 */
#include "helper_launcher/shell_window_core.h"

#include "helper_launcher/helper_launcher.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/data_reporter.h"
#include "kx_common/other/other.h"
#include "launcher_core/windows_errors.h"

bool ShellWindowCore::StartUpdate() {
  return core_.StartUpdate();
}

std::string ShellWindowCore::GetUpdateContent() {
  return core_.GetUpdateContent();
}

// Passes ok through, so that a start can be wrapped in one expression. A success leaves the code
// of an earlier failure in place; read LastLaunchError only after a failed start.
bool ShellWindowCore::Launched(bool ok, const wchar_t* program) {
  if (!ok) {
    last_launch_error_ =
        launcher_core::file_error_code(host::join(kx_common::other_helper::get_exe_dir(), program));
  }
  return ok;
}

bool ShellWindowCore::LaunchMainExe() {
  return Launched(core_.LaunchMainExe(), CoreWrapper::kClientExe);
}

bool ShellWindowCore::LaunchSelf() {
  // The worker writes the installation state after its last notification; the fresh launcher
  // reads it.
  core_.WaitUpdateEnd();
  return Launched(core_.LaunchSelf(), L"launcher.exe");
}

void ShellWindowCore::ReportError() {
  core_.ReportError();
}

void ShellWindowCore::ReportScene(int scene, int code) {
  core_.ReportScene(scene, code);
}

void ShellWindowCore::ReportRelaunched() {
  core_.ReportRelaunched();
}

// An empty path tells the window to use its embedded skin.
std::wstring ShellWindowCore::SkinPackagePath() {
  const std::wstring& path = core_.GetSkinZipPath();
  return host::is_regular_file(path) ? path : std::wstring();
}

void ShellWindowCore::Log(int32_t level, const char* file, const char* function, int line,
                          const std::string& message) {
  // The message goes in as an argument, not as the format, so a percent sign in it is printed as
  // it stands.
  if (g_logger) g_logger->Print(level, file, function, line, "%s", message.c_str());
}

// Nothing runs after the exit call, so pending reports are flushed and the updater copy is deleted
// before it.
void ShellWindowCore::Quit() {
  DataReporter::Instance().Flush();
  core_.DeleteUpdaterCopy();
  host::exit_process_now(0);
}
