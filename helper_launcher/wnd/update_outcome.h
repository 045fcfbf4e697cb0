// How a run of the update ends, as the worker's notifications tell, and its end when no window
// shows it: the window-less update, and a window whose display went away, finish it alike.
#pragma once

#include <atomic>

#include "helper_launcher/wnd/window_core.h"

class UpdateOutcome {
 public:
  enum State : int { kIdle, kRunning, kFailed, kDone };

  // A run starts, before the worker can notify anything.
  void Start() { Set(kRunning); }
  // The run could not start.
  void Fail() { Set(kFailed); }
  // Any thread: 1001 fails the run, 1003 completes it; other codes change nothing.
  void Notify(int code);
  State Get() const { return static_cast<State>(state_.load()); }
  // Waits while the run goes on; the state it ended in.
  State Wait() const;

 private:
  void Set(State state);

  std::atomic<int> state_{kIdle};
};

// Ends the process after an update run that no window shows: a completed run starts the fresh
// launcher (when it cannot start, that is reported); a failed one starts the installed client,
// as after a failed update check. No run at all only ends the process.
void end_update_without_window(WindowCore& core, UpdateOutcome::State state);
