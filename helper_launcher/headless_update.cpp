#include "helper_launcher/headless_update.h"

#include "kx_common/log/logger.h"

namespace {

constexpr int kNotifyFailed = 1001;
constexpr int kNotifyDone = 1003;
constexpr int kSceneLaunchFailed = 1002;

}  // namespace

void HeadlessUpdate::OnProgress(int code, int64_t total, int64_t now) {
  if (code == -1) return;
  if (total > 0) {
    // One line a tenth, not one a notification.
    const int tenth = static_cast<int>(static_cast<double>(now) / static_cast<double>(total) * 10);
    if (logged_tenth_.exchange(tenth) != tenth) {
      KX_LOG(LOG_LEVEL_INFO, "update progress %lld/%lld", static_cast<long long>(now),
             static_cast<long long>(total));
    }
  }
  if (code == kNotifyFailed || code == kNotifyDone) {
    outcome_ = code == kNotifyDone ? kDone : kFailed;
    outcome_.notify_all();
  }
}

void HeadlessUpdate::Run() {
  KX_LOG(LOG_LEVEL_INFO, "no window; the update runs without one");
  if (core_.StartUpdate()) {
    outcome_.wait(kRunning);
  } else {
    outcome_ = kFailed;
  }
  if (outcome_ == kDone) {
    if (core_.LaunchSelf()) {
      core_.ReportRelaunched();
      core_.Quit();
    }
    core_.ReportScene(kSceneLaunchFailed, core_.LastLaunchError());
    KX_LOG(LOG_LEVEL_ERROR, "the updated launcher cannot be started");
    core_.Quit();
  }
  // As after a failed update check: the user gets the client that is installed.
  core_.ReportError();
  KX_LOG(LOG_LEVEL_ERROR, "update failed; starting the installed client");
  core_.LaunchMainExe();
  core_.Quit();
}
