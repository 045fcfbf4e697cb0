// The worker's progress reaches the window as 64-bit counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "helper_launcher/helper_launcher.h"

namespace {

// Calls OnUpdateNotify on a core with preset byte counts and a recording view as its window, then
// checks what was forwarded and which code was kept.
struct Seen {
  int code;
  int64_t total;
  int64_t now;
};

class RecordingView : public UpdateView {
 public:
  void OnProgress(int code, int64_t total, int64_t now) override {
    seen.push_back({code, total, now});
  }
  std::vector<Seen> seen;
};

class NotifyProbe : public CoreWrapper {
 public:
  // Fills the inherited fields directly, so no update has to run first.
  NotifyProbe(std::shared_ptr<UpdateView> view, int64_t total, int64_t done) {
    window_ = std::move(view);
    total_bytes_ = total;
    done_bytes_ = done;
  }
  int LastCode() const { return last_code_; }
};

TEST(UpdateNotify, HandsDoneBytesPlusNowWithoutOverflow) {
  auto view = std::make_shared<RecordingView>();
  // The low 32 bits are all zero, so a sum cut to 32 bits would arrive as 500 instead of
  // 4294967796.
  const int64_t four_gib = int64_t{1} << 32;
  NotifyProbe core(view, 6 * four_gib, four_gib);
  core.OnUpdateNotify(1000, 123, 500, 77);
  // Ends the test on a mismatch, because seen[0] below needs an element.
  ASSERT_EQ(view->seen.size(), 1u);
  EXPECT_EQ(view->seen[0].code, 1000);
  EXPECT_EQ(view->seen[0].total, 6 * four_gib) << "the engine's total, not the argument";
  EXPECT_EQ(view->seen[0].now, four_gib + 500);
  EXPECT_EQ(core.LastCode(), 1000);
}

TEST(UpdateNotify, WithoutWindowOnlyTheCodeIsKept) {
  NotifyProbe core(nullptr, 10, 5);
  core.OnUpdateNotify(1001, 0, 0, 0);
  EXPECT_EQ(core.LastCode(), 1001);
}

}  // namespace
