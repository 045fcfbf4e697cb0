/*
 * Drives the two progress bars and the frame animation with timer events made by hand, so that the
 * effect of every single tick can be checked without waiting; one test also lets the real timer
 * run. Counts go in through SetProgress, and a tick turns them into the bar's value and the text
 * of a label that is found by name. The fixture builds a layout through the launcher's own control
 * registry, attaches it to a manager and then binds the bars, in that order. The animation keeps a
 * frame counter and rewrites the source rectangle in its background image text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "dui/UIlib.h"
#include "helper_launcher/wnd/control_registry.h"
#include "helper_launcher/wnd/frame_image_ui.h"
#include "helper_launcher/wnd/launch_progress_ui.h"
#include "helper_launcher/wnd/update_progress_ui.h"

using namespace DuiLib;

namespace {

// The label names are the ones the bars write to. Attribute order matters in the last three
// controls: "early" has autoplay before its frame count and "auto" after it.
constexpr char kLayout[] = R"(<Window size="400,300">
  <VerticalLayout>
    <Text name="update_title" float="true" pos="0,0,300,20" />
    <Text name="percent_text" float="true" pos="0,20,300,40" text="before" />
    <UpdateProgress name="bar" float="true" pos="0,40,200,48" />
    <Text name="launch_percent_text" float="true" pos="0,60,300,80" text="before" />
    <LaunchProgress name="small" float="true" pos="0,80,160,88" hor="true" />
    <FrameImage name="frames" float="true" pos="10,100,84,174" default_width="148"
        default_height="148" frame="79" interval="50"
        bkimage="file='f.png' source='0,0,148,148' fade='255'" />
    <FrameImage name="fit" float="true" pos="100,100,174,174" frame="3"
        bkimage="file='f.png' source='0,0,1,1'" />
    <FrameImage name="nosource" float="true" pos="200,100,274,174" frame="3"
        bkimage="framework/f.png" />
    <FrameImage name="early" float="true" pos="0,200,10,210" autoplay="true" frame="5" />
    <FrameImage name="zero" float="true" pos="0,220,10,230" frame="0" autoplay="true" />
    <FrameImage name="auto" float="true" pos="0,240,10,250" frame="5" autoplay="true" />
  </VerticalLayout>
</Window>)";

class ControlsTest : public ::testing::Test {
 protected:
  // The callback is needed only while the layout is built. The controls can be found by name once
  // the dialog is attached, and a fatal failure here keeps gtest from running the test body.
  void SetUp() override {
    CDuiCallback callback;
    ASSERT_TRUE(pm_.AttachDialog(CDialogBuilder().CreateFromText(kLayout, &callback, &pm_)));
    pm_.SetClientSize(400, 300);
    bar_ = dynamic_cast<UpdateProgressUI*>(pm_.FindControl(L"bar"));
    small_ = dynamic_cast<LaunchProgressUI*>(pm_.FindControl(L"small"));
    frames_ = dynamic_cast<FrameImageUI*>(pm_.FindControl(L"frames"));
    ASSERT_TRUE(bar_ && small_ && frames_);
    bar_->Bind(1);
    small_->Bind(1);
  }
  // Delivers the event directly and at once, whether or not a timer is running. The tests of late
  // ticks depend on that.
  static void Tick(CControlUI* control, UINT id) {
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = control;
    event.wParam = id;
    control->Event(event);
  }
  // The name must exist in the layout, since the result of the lookup is used unchecked.
  CDuiString Text(const wchar_t* name) { return pm_.FindControl(name)->GetText(); }

  CPaintManagerUI pm_;
  UpdateProgressUI* bar_ = nullptr;
  LaunchProgressUI* small_ = nullptr;
  FrameImageUI* frames_ = nullptr;
};

TEST_F(ControlsTest, PercentageRules) {
  // Totals of 5 and 6 GiB do not fit in 32 bits, so these cases fail if a count is narrowed on the
  // way.
  constexpr int64_t kGiB = 1LL << 30;
  struct Case {
    // The launch bar runs 10 ahead of the true percentage and stops at 99 until the work is
    // complete: 250 of 1000 gives 25 and 35, and 950 gives 95 and 99 instead of 105. Done beyond
    // the total counts as complete.
    int64_t total, done;
    int update_value;
    const wchar_t* update_text;
    int launch_value;
    const wchar_t* launch_text;
  } cases[] = {
      {0, 500, 42, L"before", 42, L"before"},  // no total yet: nothing moves
      {-5, 1, 42, L"before", 42, L"before"},
      {1000, 250, 25, L"正在更新中...25.0%", 35, L"35.0%资源加载中..."},
      {1000, 950, 95, L"正在更新中...95.0%", 99, L"99.0%资源加载中..."},
      {1000, 0, 0, L"正在更新中...0.0%", 10, L"10.0%资源加载中..."},
      {1000, 1000, 100, L"正在更新中...100%", 100, L"100%资源加载中..."},
      {1000, 1500, 100, L"正在更新中...100%", 100, L"100%资源加载中..."},
      {6 * kGiB, 3 * kGiB / 2, 25, L"正在更新中...25.0%", 35, L"35.0%资源加载中..."},
      {5 * kGiB, 4 * kGiB, 80, L"正在更新中...80.0%", 90, L"90.0%资源加载中..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " / " << c.done);
    // The value 42 and the text "before" are marks that no computed result here equals, so they
    // survive only if the tick changed nothing.
    bar_->SetValue(42);
    small_->SetValue(42);
    pm_.FindControl(L"percent_text")->SetText(L"before");
    pm_.FindControl(L"launch_percent_text")->SetText(L"before");
    bar_->SetProgress(c.total, c.done);
    small_->SetProgress(c.total, c.done);
    Tick(bar_, UpdateProgressUI::kTimerId);
    Tick(small_, LaunchProgressUI::kTimerId);
    EXPECT_EQ(bar_->GetValue(), c.update_value);
    EXPECT_EQ(Text(L"percent_text"), c.update_text);
    EXPECT_EQ(small_->GetValue(), c.launch_value);
    EXPECT_EQ(Text(L"launch_percent_text"), c.launch_text);
  }
}

TEST(ProgressCounts, CompletionCutsDoneToTotal) {
  ProgressCounts counts;
  float percent = 0;
  counts.Store(1000, 1500);
  EXPECT_EQ(counts.Read(percent), ProgressCounts::State::kComplete);
  EXPECT_EQ(counts.Done(), 1000);
  // The total is 2 to the power of 33, whose low 32 bits are all zero; cut to 32 bits it would
  // look like no total. One byte of it is about 1.2e-8 percent, which must still be above zero.
  counts.Store(8LL << 30, 1);  // above 4 GiB nothing wraps
  EXPECT_EQ(counts.Read(percent), ProgressCounts::State::kRunning);
  EXPECT_GT(percent, 0.0f);
  EXPECT_LT(percent, 0.001f);
}

TEST_F(ControlsTest, TitleFollowsTheUpdateType) {
  bar_->Bind(1);
  EXPECT_EQ(Text(L"update_title"), L"发现新版本，请耐心等待更新…");
  // Binding again is allowed and replaces the title that the earlier type had set.
  bar_->Bind(3);
  EXPECT_EQ(Text(L"update_title"), L"升级中，请耐心等待…");
}

TEST_F(ControlsTest, ProgressTimersStartFinishResetAndRestart) {
  // The pair holds the common base type, so the lambdas below use the timer id to choose the bar
  // whose own methods are called.
  for (auto [control, id] : {std::pair<CProgressUI*, UINT>{bar_, 1001}, {small_, 1002}}) {
    SCOPED_TRACE(id);
    auto start = [&] { id == 1001 ? bar_->StartProgress() : small_->StartProgress(); };
    auto set = [&](int64_t t, int64_t d) {
      id == 1001 ? bar_->SetProgress(t, d) : small_->SetProgress(t, d);
    };
    set(1000, 900);  // numbers from before the start are forgotten
    start();
    EXPECT_TRUE(pm_.HasTimer(control, id));
    EXPECT_EQ(control->GetValue(), 0);
    Tick(control, id);
    // Had the 900 of 1000 survived the start, this tick would show 90 on one bar and 99 on the
    // other.
    EXPECT_EQ(control->GetValue(), 0);

    // The real timer moves the bar on the UI loop.
    set(1000, 500);
    int expected = id == 1001 ? 50 : 60;
    // The loop runs until the value is reached or 2000 ms have passed, so the wait is short when
    // the timer works.
    EXPECT_TRUE(UiLoop::Instance().RunFor(2000, [&] { return control->GetValue() == expected; }));

    // Finishing sets the value and the text by itself; no tick follows that could do it, because
    // the timer is stopped.
    id == 1001 ? bar_->FinishProgress() : small_->FinishProgress();
    EXPECT_FALSE(pm_.HasTimer(control, id));
    EXPECT_EQ(control->GetValue(), 100);
    EXPECT_EQ(Text(id == 1001 ? L"percent_text" : L"launch_percent_text"),
              id == 1001 ? L"正在更新中...100%" : L"100%资源加载中...");

    // A finished bar can be started again, and this run is then broken off by a reset instead of
    // being completed.
    start();
    set(1000, 300);
    Tick(control, id);
    id == 1001 ? bar_->ResetProgress() : small_->ResetProgress();
    EXPECT_FALSE(pm_.HasTimer(control, id));
    EXPECT_EQ(control->GetValue(), 0);
    // Reset keeps the texts; a late tick finds the counts cleared and changes nothing.
    CDuiString kept = Text(id == 1001 ? L"percent_text" : L"launch_percent_text");
    Tick(control, id);
    EXPECT_EQ(control->GetValue(), 0);
    EXPECT_EQ(Text(id == 1001 ? L"percent_text" : L"launch_percent_text"), kept);
  }
}

TEST_F(ControlsTest, MissingLabelsLeaveTheBarMoving) {
  // This manager hides the fixture's. Its layout has no labels at all, so binding, ticking and
  // finishing must each cope with a failed lookup.
  CPaintManagerUI pm;
  CDuiCallback callback;
  ASSERT_TRUE(pm.AttachDialog(CDialogBuilder().CreateFromText(
      "<Window><VerticalLayout><UpdateProgress name='b'/><LaunchProgress name='s'/>"
      "</VerticalLayout></Window>",
      &callback, &pm)));
  auto* b = dynamic_cast<UpdateProgressUI*>(pm.FindControl(L"b"));
  auto* s = dynamic_cast<LaunchProgressUI*>(pm.FindControl(L"s"));
  b->Bind(1);
  s->Bind(1);
  b->SetProgress(200, 100);
  s->SetProgress(200, 100);
  Tick(b, 1001);
  Tick(s, 1002);
  // Half of 200 gives 50 here and 60 on the launch bar, the same values as with labels.
  EXPECT_EQ(b->GetValue(), 50);
  EXPECT_EQ(s->GetValue(), 60);
  b->FinishProgress();
  EXPECT_EQ(b->GetValue(), 100);
}

// The frame attribute is the last index, so 79 means 80 pictures, and tick n shows picture n - 1.
// A full round takes 81 ticks because the one that resets the counter draws nothing.
TEST_F(ControlsTest, AnimationWalksTheStripAndSpendsOneTickOnTheReset) {
  frames_->Play(true);
  EXPECT_TRUE(frames_->IsPlaying());
  EXPECT_TRUE(pm_.HasTimer(frames_, FrameImageUI::kTimerId));
  Tick(frames_, 1003);
  EXPECT_EQ(frames_->GetBkImage(), L"file='f.png' source='0,0,148,148' fade='255'");
  Tick(frames_, 1003);
  EXPECT_EQ(frames_->GetBkImage(), L"file='f.png' source='148,0,296,148' fade='255'");
  // Two ticks are done and 78 follow, 80 in all. The last picture starts at 79 * 148 = 11692 and
  // ends at the strip's width of 11840.
  for (int i = 2; i < 80; ++i) Tick(frames_, 1003);
  EXPECT_EQ(frames_->GetBkImage(), L"file='f.png' source='11692,0,11840,148' fade='255'");
  // The counter is already one past the picture on show.
  EXPECT_EQ(frames_->GetCurrentFrame(), 80);
  Tick(frames_, 1003);  // tick 81: back to the start, nothing new shown
  EXPECT_EQ(frames_->GetCurrentFrame(), 0);
  EXPECT_EQ(frames_->GetBkImage(), L"file='f.png' source='11692,0,11840,148' fade='255'");
  Tick(frames_, 1003);
  EXPECT_EQ(frames_->GetBkImage(), L"file='f.png' source='0,0,148,148' fade='255'");
}

TEST_F(ControlsTest, StoppedAnimationDropsQueuedTicks) {
  frames_->Play(true);
  Tick(frames_, 1003);
  Tick(frames_, 1003);
  CDuiString shown = frames_->GetBkImage();
  frames_->Stop();
  EXPECT_FALSE(frames_->IsPlaying());
  EXPECT_FALSE(pm_.HasTimer(frames_, 1003));
  // Removing the timer does not take back a tick that is already on its way, so the control itself
  // must ignore ticks while it is stopped.
  Tick(frames_, 1003);  // already queued when Stop ran
  EXPECT_EQ(frames_->GetCurrentFrame(), 2);
  EXPECT_EQ(frames_->GetBkImage(), shown);

  frames_->Play(true);  // a new Play starts over
  EXPECT_EQ(frames_->GetCurrentFrame(), 0);
  Tick(frames_, 1003);
  EXPECT_EQ(frames_->GetCurrentFrame(), 1);
  frames_->StopIfPlaying();
  EXPECT_FALSE(frames_->IsPlaying());
  EXPECT_FALSE(pm_.HasTimer(frames_, 1003));
}

TEST_F(ControlsTest, FrameSizeDefaultsToTheScaledControlSize) {
  pm_.SetDPI(144);
  auto* fit = dynamic_cast<FrameImageUI*>(pm_.FindControl(L"fit"));
  fit->Play(true);
  EXPECT_EQ(fit->GetFrameWidth(), 111);  // 74 at 150 %
  EXPECT_EQ(fit->GetFrameHeight(), 111);
  // The first tick shows 0 to 111, which would look right with many widths of a wrong step; the
  // second shows that the step is the frame width as well.
  Tick(fit, 1003);
  Tick(fit, 1003);
  EXPECT_EQ(fit->GetBkImage(), L"file='f.png' source='111,0,222,111'");
  // The 148 comes from default_width and counts pixels of the image, so the DPI does not scale it.
  frames_->Play(true);  // given sizes stay
  EXPECT_EQ(frames_->GetFrameWidth(), 148);
}

TEST_F(ControlsTest, AnimationWithoutSourceLosesItsImage) {
  auto* plain = dynamic_cast<FrameImageUI*>(pm_.FindControl(L"nosource"));
  plain->Play(true);
  // The image text has no source to replace, so the replacement yields an empty string and that
  // becomes the background.
  Tick(plain, 1003);
  EXPECT_EQ(plain->GetBkImage(), L"");
}

TEST(FrameImageSource, ReplacementRule) {
  // A source is replaced only if it is quoted, closed and not empty, and the text around it is
  // kept. Everything else gives an empty string, not the unchanged input.
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"file='a.png' source='0,0,1,1' fade='9'", L"file='a.png' source='X' fade='9'"},
      {L"source='1,2,3,4'", L"source='X'"},
      {L"file='a.png' source='' fade='9'", L""},
      {L"file='a.png'", L""},
      {L"a.png", L""},
      {L"file='a.png' source='0,0", L""},
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameImageUI::ReplaceSource(c.in, L"X"), c.out) << std::wstring(c.in).size();
}

TEST_F(ControlsTest, AutoplayNeedsAFrameCountFirst) {
  struct Case {
    const wchar_t* name;
    bool timer;
  } cases[] = {{L"early", false}, {L"zero", false}, {L"auto", true}};
  for (const Case& c : cases) {
    auto* f = dynamic_cast<FrameImageUI*>(pm_.FindControl(c.name));
    ASSERT_NE(f, nullptr);
    // All three count as playing, even those without a timer, so IsPlaying does not tell whether
    // pictures are moving.
    EXPECT_TRUE(f->IsPlaying()) << std::wstring(c.name).size();
    EXPECT_EQ(pm_.HasTimer(f, 1003), c.timer) << std::wstring(c.name).size();
  }
}

TEST(ControlRegistry, MakesTheThreeControlsByTag) {
  CDuiCallback callback;
  struct Case {
    const wchar_t* tag;
    const wchar_t* cls;
  } cases[] = {{L"UpdateProgress", L"UpdateProgressUI"},
               {L"LaunchProgress", L"LaunchProgressUI"},
               {L"FrameImage", L"FrameImageUI"}};
  for (const Case& c : cases) {
    // The control is never attached to a manager, so the test has to delete it.
    std::unique_ptr<CControlUI> made(callback.CreateControl(c.tag));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClass(), c.cls);
    // The answer must be the control's own address, both for its tag and for the base's name.
    EXPECT_EQ(made->GetInterface(c.tag), made.get());
    EXPECT_EQ(made->GetInterface(L"Label"), made.get());  // the base still answers
    EXPECT_EQ(made->GetInterface(L"Button"), nullptr);
  }
  EXPECT_EQ(callback.CreateControl(L"updateprogress"), nullptr);  // exact comparison
  EXPECT_EQ(callback.CreateControl(L"Progress"), nullptr);
  // A tag that is taken cannot be registered again, and the first maker stays in place.
  EXPECT_FALSE(RegisterControl(L"FrameImage", [] { return static_cast<CControlUI*>(nullptr); }));
  // The refused call added nothing. The registry is shared, so a further control registered in
  // this program changes the count expected here.
  EXPECT_EQ(control_registry().size(), 3u);
}

}  // namespace
