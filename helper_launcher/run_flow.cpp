/*
 * Decides what a start of the launcher does: check for an update, hand over to the updater copy,
 * start the client, or show the window. Run works on two shared values, launch_mode_ and
 * update_type_, and returns early with false once another program has taken over. A client that
 * cannot be started turns launch_mode_ into 3, and RunWindow then opens the window with that mode.
 * During an update the worker's notifications come back through OnUpdateNotify and go on to
 * whatever window_ holds, a real window or the window-less update.
 */
#include <string>

#include "helper_launcher/headless_update.h"
#include "helper_launcher/helper_launcher.h"
#include "helper_launcher/shell_window_core.h"
#include "helper_launcher/window_loader.h"
#include "host/fs.h"
#include "host/path.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/data_reporter.h"
#include "kx_common/other/other.h"
#include "launcher_core/windows_errors.h"

namespace oh = kx_common::other_helper;

namespace {

constexpr int kSceneLaunchFailed = 1002;

}  // namespace

// True means the client runs and the caller can leave. On failure the mode becomes 3, so a caller
// that goes on to RunWindow gets the launch failure page instead of an update. The reported code
// is worked out from the client's path after the failed start.
bool CoreWrapper::StartClientOrFail() {
  if (LaunchMainExe()) return true;
  launch_mode_ = 3;
  ReportScene(kSceneLaunchFailed,
              launcher_core::file_error_code(host::join(oh::get_exe_dir(), kClientExe)));
  return false;
}

// Returns true only when a window was shown and its loop has ended; false covers a started client,
// a hand-over, the window-less update and no window at all.
bool CoreWrapper::Run(void* /*instance*/) {
  ApplyChannelBranding();
  if (launch_mode_ == 0) {
    update_type_ = CheckUpdate();
    if (update_type_ == kUpdateNone) {
      ReportError();
      // With nothing to update, the updater copy is not needed, so it goes before the client
      // starts.
      host::delete_file(updater_path_);
      if (StartClientOrFail()) return false;
    } else if (update_type_ == kUpdateWithNotes || update_type_ == kUpdateFiles) {
      // A successful hand-over ends this process's part; the copy carries on with the update.
      if (RenameLaunch()) return false;
      // Without its updater the user still gets the installed client; a refused hand-over says
      // why.
      ReportError();
      if (StartClientOrFail()) return false;
    }
  }
  KX_LOG(LOG_LEVEL_INFO, "SetUIMode[launch_mode=%d][update_type=%d]", launch_mode_, update_type_);
  // Tested outside the mode 0 branch, so an error type that update_type_ already held when Run
  // began is reported here as well.
  if (IsUpdateError(update_type_)) {
    ReportError();
    if (StartClientOrFail()) return false;
  }
  return RunWindow();
}

bool CoreWrapper::RunWindow() {
  // Lives for the process, like the window that calls it.
  static ShellWindowCore* const window_core = new ShellWindowCore(*this);
  if (std::shared_ptr<UpdaterWindow> window = make_update_window(*window_core)) {
    // Set before the window's initialisation starts the worker, which notifies through it.
    window_ = window;
    window->SetMode(launch_mode_, update_type_);
    if (window->Open(GetDisplayName())) {
      window->RunLoop();
      return true;
    }
    // Open failed, so notifications must no longer reach this window; window_ is free for the
    // window-less update.
    window_.reset();
  }
  KX_LOG(LOG_LEVEL_INFO, "no window can be shown[launch_mode=%d]", launch_mode_);
  // Only mode 1 goes on updating without a window; the other modes have nothing to do unseen.
  if (launch_mode_ != 1) return false;
  auto headless = std::make_shared<HeadlessUpdate>(*window_core);
  window_ = headless;
  headless->Run();
  return false;
}

// The notification's own total and speed are ignored. The window gets the sum over the whole
// update: with done_bytes_ at 300 and now at 50 it sees 350 of total_bytes_. The code is stored
// first, because OnProgress can call back into ReportError.
void CoreWrapper::OnUpdateNotify(int code, int64_t /*total*/, int64_t now, int64_t /*speed*/) {
  last_code_ = code;
  if (window_) window_->OnProgress(code, total_bytes_, done_bytes_ + now);
}

void CoreWrapper::Report(int kind, const std::string& text) const {
  const std::string channel = oh::wide_to_ansi(GetChannelName());
  const std::string version = oh::wide_to_ansi(launcher_version_);
  DataReporter::Instance().Report(kind, text.c_str(), channel.c_str(), version.c_str());
}

// No description means nothing to report, so callers may call this without checking for an error
// first. Flushing at once matters because the process may end soon after.
void CoreWrapper::ReportError() {
  const std::string desc = GetErrorDesc();
  if (desc.empty()) return;
  Report(0, desc);
  DataReporter::Instance().Flush();
}

void CoreWrapper::ReportScene(int scene, int code) {
  Report(0, oh::string_format("scene[%d]code[%d]", scene, code));
}

void CoreWrapper::ReportRelaunched() {
  Report(1, std::string());
}
