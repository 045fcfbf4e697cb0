#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "helper_launcher/wnd/update_progress_ui.h"
#include "support/wait.h"
#include "tests/dui/skin_window.h"

using namespace DuiLib;

namespace {

constexpr UINT kStep = kMsgUser + 1;
constexpr UINT kDone = kMsgUser + 2;

class PostedWindow : public dui_test::SkinWindow {
 public:
  PostedWindow() : SkinWindow(UILIB_FILE, dui_test::skin_folder()) {}
  LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, BOOL& handled) override {
    (void)l;
    on_ui_thread_ &= std::this_thread::get_id() == ui_thread_;
    if (msg == kStep) steps_.push_back(static_cast<int>(w));
    if (msg == kDone) {
      Find<UpdateProgressUI>(L"dl_progress")->FinishProgress();
      PostQuitMessage(7);
    }
    handled = msg == kStep || msg == kDone;
    return 0;
  }
  std::thread::id ui_thread_ = std::this_thread::get_id();
  bool on_ui_thread_ = true;
  std::vector<int> steps_;
};

// The worker stores 64-bit counts and posts messages while the UI thread runs the bar's timer
// and handles the messages; run it under a thread sanitizer to check the hand-over.
TEST(CrossThread, WorkerPostsWhileTheUiThreadRunsTimers) {
  CWindowWnd::SetHostKind(HostKind::kOffscreen);
  PostedWindow wnd;
  ASSERT_TRUE(wnd.Create(nullptr, L"threads"));
  auto* bar = wnd.Find<UpdateProgressUI>(L"dl_progress");
  bar->Bind(1);
  bar->StartProgress();

  std::vector<int> seen;
  std::atomic<bool> seen_between = false;
  CControlUI* probe = wnd.GetPaintManager().FindControl(L"percent_text");
  wnd.GetPaintManager().SetTimer(probe, 77, 20);  // a second UI timer samples the bar
  unsigned sampler = UiLoop::Instance().AddTimer(20, [&] {
    seen.push_back(bar->GetValue());
    if (seen.back() > 0 && seen.back() < 100) seen_between = true;
  });

  constexpr int kSteps = 200;
  constexpr int64_t kTotal = 6LL << 30;  // above 4 GiB
  std::thread worker([&] {
    for (int i = 1; i <= kSteps; ++i) {
      bar->SetProgress(kTotal, kTotal / kSteps * i);
      wnd.PostMsg(kStep, i);
      // Half-way, the worker waits until the UI thread has shown the bar in between.
      if (i == kSteps / 2) kx_test::WaitUntil([&] { return seen_between.load(); });
    }
    wnd.PostMsg(kDone);
  });
  int code = CPaintManagerUI::MessageLoop();
  worker.join();
  UiLoop::Instance().RemoveTimer(sampler);

  EXPECT_EQ(code, 7);
  EXPECT_TRUE(wnd.on_ui_thread_);
  ASSERT_EQ(wnd.steps_.size(), static_cast<size_t>(kSteps));
  for (int i = 0; i < kSteps; ++i) EXPECT_EQ(wnd.steps_[i], i + 1);
  EXPECT_EQ(bar->GetValue(), 100);
  EXPECT_FALSE(wnd.GetPaintManager().HasTimer(bar, UpdateProgressUI::kTimerId));
  // The bar moved forward in between, never backwards.
  EXPECT_TRUE(seen_between);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
}

}  // namespace
