// The updater copy's way when no window can be made (no display): the update runs to its end with
// its progress in the log, then the fresh launcher starts. Nothing waits for a click that cannot
// come.
#pragma once

#include <atomic>
#include <cstdint>

#include "helper_launcher/wnd/update_outcome.h"
#include "helper_launcher/wnd/window_core.h"

class HeadlessUpdate : public UpdateView {
 public:
  explicit HeadlessUpdate(WindowCore& core) : core_(core) {}

  // Runs the update and ends the process through the quit routine; never returns.
  void Run();
  // Worker thread.
  void OnProgress(int code, int64_t total, int64_t now) override;

 private:
  WindowCore& core_;
  UpdateOutcome outcome_;
  std::atomic<int> logged_tenth_{-1};
};
