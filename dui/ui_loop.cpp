// The UI loop on GLib's main context, which GTK runs too.
#include <glib.h>

#include "dui/ui_loop_backend.h"

namespace DuiLib {

namespace {

class GLibLoop : public UiLoop::Backend {
 public:
  uintptr_t StartTimer(unsigned id, unsigned period_ms) override {
    // The timer's id travels inside the user data pointer, so there is nothing to allocate or to
    // free when the source goes.
    return g_timeout_add_full(G_PRIORITY_DEFAULT, period_ms, &GLibLoop::OnTimer,
                              GUINT_TO_POINTER(id), nullptr);
  }
  void StopTimer(uintptr_t native) override { g_source_remove(static_cast<guint>(native)); }
  void WakeToDrain() override {
    // Default priority lets posted tasks take turns with timers; GLib's usual idle priority would
    // let them wait behind every busier source.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GLibLoop::OnPosted, nullptr, nullptr);
  }
  void Run() override {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The outer loop is put back after a nested run, so that Stop ends the innermost one first.
    GMainLoop* outer = running_;
    running_ = loop;
    g_main_loop_run(loop);
    running_ = outer;
    g_main_loop_unref(loop);
  }
  void Stop() override {
    if (running_ != nullptr) g_main_loop_quit(running_);
  }
  bool Iterate() override { return g_main_context_iteration(nullptr, FALSE) != FALSE; }

 private:
  static gboolean OnTimer(gpointer id) {
    // When the loop no longer knows the id, the source removes itself.
    return Tick(GPOINTER_TO_UINT(id)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
  static gboolean OnPosted(gpointer) {
    Drain();
    // One wake serves one batch; a later Post asks for a new one.
    return G_SOURCE_REMOVE;
  }

  GMainLoop* running_ = nullptr;  // the innermost Run's
};

}  // namespace

UiLoop::Backend* UiLoop::Backend::Make() {
  return new GLibLoop();
}

}  // namespace DuiLib
