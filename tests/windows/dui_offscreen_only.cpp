// What the toolkit's offscreen windows need of its window host and UI loop on Windows, for the
// suites and tools that draw pages offscreen, until the toolkit has its own Win32 host and loop.
// Windows made here are offscreen (CWindowWnd::SetHostKind(kOffscreen)); timers are kept but
// never fire (the suites tick controls themselves); posted tasks run when the loop runs.
#include <cstdio>

#include "dui/ui_loop.h"
#include "dui/ui_window_host.h"

namespace DuiLib {

std::unique_ptr<WindowHost> make_gtk_host(CWindowWnd*, CPaintManagerUI*, const CDuiString&,
                                          const CDuiString&) {
  return nullptr;
}

void ShowErrorBox(const CDuiString& title, const CDuiString& text) {
  std::fprintf(stderr, "%ls: %ls\n", title.c_str(), text.c_str());
}

UiLoop& UiLoop::Instance() {
  static UiLoop* loop = new UiLoop();
  return *loop;
}

unsigned UiLoop::AddTimer(unsigned period_ms, std::function<void()> tick) {
  (void)period_ms;
  const unsigned id = next_timer_++;
  timers_[id] = Timer{0, std::move(tick)};
  return id;
}

void UiLoop::RemoveTimer(unsigned id) {
  timers_.erase(id);
}

void UiLoop::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(posted_lock_);
  posted_.push_back(std::move(task));
}

void UiLoop::DrainPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> guard(posted_lock_);
    batch.swap(posted_);
  }
  for (auto& task : batch) task();
}

int UiLoop::Run() {
  DrainPosted();
  return quit_code_;
}

void UiLoop::Quit(int code) {
  quit_code_ = code;
}

bool UiLoop::RunFor(unsigned max_ms, const std::function<bool()>& done) {
  (void)max_ms;
  DrainPosted();
  return done && done();
}

}  // namespace DuiLib
