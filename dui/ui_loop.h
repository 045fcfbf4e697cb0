// The UI thread's loop: timers and posted tasks on the platform's own loop (GLib's main context,
// which GTK also runs, or the thread's Windows message queue), so that the same loop drives a
// real window and the offscreen host. Post and Quit may be called from any thread; everything
// else belongs to the thread that first used the loop, which runs it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace DuiLib {

class UiLoop {
 public:
  static UiLoop& Instance();

  // A repeating timer; returns its id (never 0).
  unsigned AddTimer(unsigned period_ms, std::function<void()> tick);
  void RemoveTimer(unsigned id);
  bool HasTimer(unsigned id) const { return timers_.count(id) != 0; }

  void Post(std::function<void()> task);
  // Runs until Quit; answers the code given to Quit.
  int Run();
  void Quit(int code);
  // Runs the loop for a while (tests, screenshots); returns early once done() answers true.
  bool RunFor(unsigned max_ms, const std::function<bool()>& done = {});

  // The platform's side of the loop (ui_loop_backend.h).
  class Backend;

 private:
  UiLoop();
  struct Timer {
    uintptr_t native = 0;  // the platform's handle of the timer
    std::function<void()> tick;
  };
  // False when the timer has gone.
  bool Tick(unsigned id);
  void DrainPosted();

  std::map<unsigned, Timer> timers_;
  unsigned next_timer_ = 1;
  std::mutex posted_lock_;
  std::deque<std::function<void()>> posted_;
  bool drain_scheduled_ = false;
  int quit_code_ = 0;
  Backend* backend_;  // lives for the process, like the loop
};

}  // namespace DuiLib
