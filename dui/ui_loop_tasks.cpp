// The UI loop's own bookkeeping, the same on every platform; the backend only wakes it.
#include <chrono>
#include <thread>

#include "dui/ui_loop_backend.h"

namespace DuiLib {

UiLoop::UiLoop() : backend_(Backend::Make()) {}

UiLoop& UiLoop::Instance() {
  static UiLoop* loop = new UiLoop();  // lives for the process, like the UI thread
  return *loop;
}

unsigned UiLoop::AddTimer(unsigned period_ms, std::function<void()> tick) {
  unsigned id = next_timer_++;
  timers_[id] = Timer{backend_->StartTimer(id, period_ms), std::move(tick)};
  return id;
}

void UiLoop::RemoveTimer(unsigned id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  backend_->StopTimer(it->second.native);
  timers_.erase(it);
}

bool UiLoop::Tick(unsigned id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  // A copy: the tick may remove or replace its own timer.
  std::function<void()> tick = it->second.tick;
  tick();
  return true;
}

void UiLoop::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(posted_lock_);
  posted_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    backend_->WakeToDrain();
  }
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
  quit_code_ = 0;
  backend_->Run();
  return quit_code_;
}

void UiLoop::Quit(int code) {
  Post([this, code] {
    quit_code_ = code;
    backend_->Stop();
  });
}

bool UiLoop::RunFor(unsigned max_ms, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done && done()) return true;
    if (!backend_->Iterate()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done && done();
}

}  // namespace DuiLib
