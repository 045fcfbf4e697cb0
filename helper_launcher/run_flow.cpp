#include <string>

#include "helper_launcher/helper_launcher.h"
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

bool CoreWrapper::StartClientOrFail() {
  if (LaunchMainExe()) return true;
  launch_mode_ = 3;
  ReportScene(kSceneLaunchFailed,
              launcher_core::file_error_code(host::join(oh::get_exe_dir(), kClientExe)));
  return false;
}

bool CoreWrapper::Run(void* /*instance*/) {
  ApplyChannelBranding();
  if (launch_mode_ == 0) {
    update_type_ = CheckUpdate();
    if (update_type_ == kUpdateNone) {
      ReportError();
      host::delete_file(updater_path_);
      if (StartClientOrFail()) return false;
    } else if (update_type_ == kUpdateWithNotes || update_type_ == kUpdateFiles) {
      if (RenameLaunch()) return false;
      launch_mode_ = 3;
    }
  }
  KX_LOG(LOG_LEVEL_INFO, "SetUIMode[launch_mode=%d][update_type=%d]", launch_mode_, update_type_);
  if (IsUpdateError(update_type_)) {
    ReportError();
    if (StartClientOrFail()) return false;
  }
  // The window is not part of this build yet: a run that would show it ends here.
  KX_LOG(LOG_LEVEL_INFO, "window needed for launch_mode=%d; this build has none", launch_mode_);
  return false;
}

void CoreWrapper::OnUpdateNotify(int code, int64_t /*total*/, int64_t now, int64_t /*speed*/) {
  last_code_ = code;
  if (window_) window_->OnProgress(code, total_bytes_, done_bytes_ + now);
}

void CoreWrapper::Report(int kind, const std::string& text) const {
  const std::string channel = oh::wide_to_ansi(GetChannelName());
  const std::string version = oh::wide_to_ansi(launcher_version_);
  DataReporter::Instance().Report(kind, text.c_str(), channel.c_str(), version.c_str());
}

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
