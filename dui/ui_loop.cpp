#include "dui/ui_loop.h"

#include <glib.h>

#include <chrono>

namespace DuiLib {

namespace {

struct TimerKey {
  UiLoop* loop;
  unsigned id;
};

}  // namespace

UiLoop& UiLoop::Instance() {
  static UiLoop* loop = new UiLoop();  // lives for the process, like the UI thread
  return *loop;
}

unsigned UiLoop::AddTimer(unsigned period_ms, std::function<void()> tick) {
  unsigned id = next_timer_++;
  auto* key = new TimerKey{this, id};
  unsigned source = g_timeout_add_full(G_PRIORITY_DEFAULT, period_ms,
                                       reinterpret_cast<GSourceFunc>(&UiLoop::OnTimer), key,
                                       [](gpointer data) { delete static_cast<TimerKey*>(data); });
  timers_[id] = Timer{source, std::move(tick)};
  return id;
}

void UiLoop::RemoveTimer(unsigned id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  g_source_remove(it->second.source);
  timers_.erase(it);
}

int UiLoop::OnTimer(void* data) {
  auto* key = static_cast<TimerKey*>(data);
  UiLoop* self = key->loop;
  auto it = self->timers_.find(key->id);
  if (it == self->timers_.end()) return G_SOURCE_REMOVE;
  // A copy: the tick may remove or replace its own timer.
  std::function<void()> tick = it->second.tick;
  tick();
  return G_SOURCE_CONTINUE;
}

void UiLoop::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(posted_lock_);
  posted_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&UiLoop::OnPosted), this,
                    nullptr);
  }
}

int UiLoop::OnPosted(void* data) {
  static_cast<UiLoop*>(data)->DrainPosted();
  return G_SOURCE_REMOVE;
}

void UiLoop::DrainPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> guard(posted_lock_);
    batch.swap(posted_);
    drain_scheduled_ = false;
  }
  for (auto& task : batch) task();
}

int UiLoop::Run() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  void* outer = running_;
  running_ = loop;
  quit_code_ = 0;
  g_main_loop_run(loop);
  running_ = outer;
  g_main_loop_unref(loop);
  return quit_code_;
}

void UiLoop::Quit(int code) {
  Post([this, code] {
    quit_code_ = code;
    if (running_ != nullptr) g_main_loop_quit(static_cast<GMainLoop*>(running_));
  });
}

bool UiLoop::RunFor(unsigned max_ms, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done && done()) return true;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return done && done();
}

}  // namespace DuiLib
