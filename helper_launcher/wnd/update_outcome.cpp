/*
 * Turns the worker's notification codes into one atomic state that another thread can sleep on,
 * and ends the process according to that state when no window does.
 */
#include "helper_launcher/wnd/update_outcome.h"

#include "kx_common/log/logger.h"

namespace {

constexpr int kNotifyFailed = 1001;
constexpr int kNotifyDone = 1003;
constexpr int kSceneLaunchFailed = 1002;

}  // namespace

void UpdateOutcome::Set(State state) {
  state_ = state;
  state_.notify_all();
}

void UpdateOutcome::Notify(int code) {
  if (code == kNotifyFailed) Set(kFailed);
  if (code == kNotifyDone) Set(kDone);
}

UpdateOutcome::State UpdateOutcome::Wait() const {
  // Blocks only while the state is kRunning, so Start must come first: an outcome still idle comes
  // back at once as kIdle.
  state_.wait(kRunning);
  return Get();
}

void end_update_without_window(WindowCore& core, UpdateOutcome::State state) {
  if (state == UpdateOutcome::kDone) {
    if (core.LaunchSelf()) {
      core.ReportRelaunched();
      return core.Quit();
    }
    core.ReportScene(kSceneLaunchFailed, core.LastLaunchError());
    core.Log(LOG_LEVEL_ERROR, __FILE_NAME__, "end_update_without_window", __LINE__,
             "the updated launcher cannot be started");
  } else if (state == UpdateOutcome::kFailed) {
    core.Log(LOG_LEVEL_ERROR, __FILE_NAME__, "end_update_without_window", __LINE__,
             "update failed; starting the installed client");
    core.LaunchMainExe();
  }
  // A failed relaunch, a failed update and an idle state all end here.
  core.Quit();
}
