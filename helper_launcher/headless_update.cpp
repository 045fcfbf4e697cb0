#include "helper_launcher/headless_update.h"

#include "kx_common/log/logger.h"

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
  outcome_.Notify(code);
}

void HeadlessUpdate::Run() {
  KX_LOG(LOG_LEVEL_INFO, "no window; the update runs without one");
  outcome_.Start();
  if (!core_.StartUpdate()) outcome_.Fail();
  const UpdateOutcome::State state = outcome_.Wait();
  // As after a failed update check: the failure is reported, the user gets the installed client.
  if (state == UpdateOutcome::kFailed) core_.ReportError();
  end_update_without_window(core_, state);
}
