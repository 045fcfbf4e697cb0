// What the UI loop asks of the platform's loop. One backend per platform: GLib (ui_loop.cpp) and
// Win32 (ui_loop_win32.cpp).
#pragma once

#include <cstdint>

#include "dui/ui_loop.h"

namespace DuiLib {

class UiLoop::Backend {
 public:
  // Made on the thread that runs the loop.
  static Backend* Make();
  virtual ~Backend() = default;

  // A repeating timer that calls Tick(id) every period; answers the platform's handle.
  virtual uintptr_t StartTimer(unsigned id, unsigned period_ms) = 0;
  virtual void StopTimer(uintptr_t native) = 0;
  // Has the loop call Drain soon. Any thread.
  virtual void WakeToDrain() = 0;
  // Runs the loop until Stop is called inside it (nested runs each wait for their own Stop).
  virtual void Run() = 0;
  // Ends the innermost Run.
  virtual void Stop() = 0;
  // Handles what is pending without waiting; false when nothing was.
  virtual bool Iterate() = 0;

 protected:
  // False when the timer has gone, which then stops.
  static bool Tick(unsigned id) { return UiLoop::Instance().Tick(id); }
  static void Drain() { UiLoop::Instance().DrainPosted(); }
};

}  // namespace DuiLib
