/*
 * Puts single pages of the skin into known states and checks them by their pixels, or by the
 * scroll positions and redraw requests their controls report. A test builds a page for its DPI,
 * sets the controls, steps their timers by hand with tick, as it runs no message loop itself, and
 * then renders to a PNG. Values must be set and ticked before the render that should show them.
 * The scrolling tests feed pointer and wheel events straight to the paint manager instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper_launcher/wnd/frame_image_ui.h"
#include "helper_launcher/wnd/launch_progress_ui.h"
#include "helper_launcher/wnd/update_progress_ui.h"
#include "tests/dui/skin_window.h"

using namespace DuiLib;
using dui_test::kNotes;
using dui_test::Page;
using dui_test::Png;
using dui_test::tick;

namespace {

using kx_test::is_brand;
using kx_test::is_dark;

// The parameter is the DPI. Tests keep the page's scale in an int k and multiply layout
// coordinates by it, so a DPI of one and a half times 96 would not fit them.
class RenderTest : public ::testing::TestWithParam<int> {};

TEST_P(RenderTest, UpdatePageShowsNotesAndTheDoneShareOfTheBar) {
  Page page(0, GetParam());
  ASSERT_TRUE(page.ok());
  int k = page.k();
  page.wnd().Find<CRichEditUI>(L"content")->SetText(kNotes);
  auto* bar = page.wnd().Find<UpdateProgressUI>(L"dl_progress");
  bar->Bind(1);
  // Total first, then the done part: 250 of 1000 is 25 %.
  bar->SetProgress(1000, 250);
  tick(bar, UpdateProgressUI::kTimerId);
  Png png(page.Render("page0_update_" + std::to_string(GetParam())));
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), 730 * k);
  EXPECT_EQ(kx_test::shown_page(png, k), 0);
  EXPECT_EQ(Png::A(png.At(0, 0)), 0);  // rounded, transparent corner
  EXPECT_TRUE(is_dark(png.At(20 * k, 250 * k)));
  // The bar spans 115..615 at y 405..413: a quarter is covered.
  int y = 409 * k;
  EXPECT_TRUE(is_brand(png.At(120 * k, y)));
  // A quarter of the 500 pixel bar is 125, so the fill ends at 115 + 125 = 240. The samples at 230
  // and 250 lie ten pixels to either side of that edge.
  EXPECT_TRUE(is_brand(png.At(230 * k, y)));
  EXPECT_FALSE(is_brand(png.At(250 * k, y)));
  EXPECT_FALSE(is_brand(png.At(600 * k, y)));
  // The notes are drawn in white inside the content box.
  int bright = 0;
  // At 96 DPI this scans 315 x 23 pixels. The bound of 50 bright ones is not scaled with k, so it
  // only tells text from no text.
  for (int x = 85 * k; x < 400 * k; ++x)
    for (int yy = 152 * k; yy < 175 * k; ++yy) bright += Png::R(png.At(x, yy)) > 200;
  EXPECT_GT(bright, 50);
}

TEST_P(RenderTest, FailurePagesShowTheirOwnButtons) {
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    Page page(index, GetParam());
    ASSERT_TRUE(page.ok());
    int k = page.k();
    Png png(page.Render(std::string(index == 1 ? "page1_update_failed_" : "page2_launch_failed_") +
                        std::to_string(GetParam())));
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(kx_test::shown_page(png, k), index);
    EXPECT_TRUE(is_dark(png.At(20 * k, 250 * k)));
    // The primary button sits at y 345..390 on page 1 and 365..410 on page 2.
    EXPECT_EQ(is_brand(png.At(400 * k, 350 * k)), index == 1);
    // The two button areas overlap at y 365..390, where a sample could not tell the pages apart.
    // Row 350 lies only in the button of page 1 and row 405 only in that of page 2.
    EXPECT_EQ(is_brand(png.At(400 * k, 405 * k)), index == 2);
  }
}

TEST_P(RenderTest, LaunchingPageAnimatesBetweenTicks) {
  Page page(3, GetParam());
  ASSERT_TRUE(page.ok());
  int k = page.k();
  auto* frame = page.wnd().Find<FrameImageUI>(L"launch_frame");
  auto* bar = page.wnd().Find<LaunchProgressUI>(L"launch_progress");
  bar->Bind(3);
  bar->SetProgress(1000, 250);
  tick(bar, LaunchProgressUI::kTimerId);
  frame->Play(true);
  tick(frame, FrameImageUI::kTimerId);
  std::string suffix = std::to_string(GetParam());
  Png first(page.Render("page3_launching_" + suffix));
  // Only the frame is ticked between the two pictures. The progress bar gets no further tick, so
  // it should look the same in both.
  for (int i = 0; i < 10; ++i) tick(frame, FrameImageUI::kTimerId);
  Png later(page.Render("page3_launching_later_" + suffix));
  ASSERT_TRUE(first.ok() && later.ok());
  EXPECT_EQ(first.width(), 240 * k);
  EXPECT_EQ(first.height(), 260 * k);
  EXPECT_EQ(kx_test::shown_page(first, k), 3);
  EXPECT_GT(Png::R(first.At(120 * k, 245 * k)), 200);  // the light footer
  // The small bar (40..200 at y 194..202) shows 35 %: 56 of 160 pixels.
  EXPECT_TRUE(is_brand(first.At(60 * k, 198 * k)));
  // The fill ends at 40 + 56 = 96, between the samples at 90 and 110. That edge follows from the
  // 35 % shown, not from the 25 % that the counts alone would give.
  EXPECT_TRUE(is_brand(first.At(90 * k, 198 * k)));
  EXPECT_FALSE(is_brand(first.At(110 * k, 198 * k)));
  int changed = 0, outside = 0;
  for (int y = 0; y < 260 * k; ++y)
    for (int x = 0; x < 240 * k; ++x) {
      if (first.At(x, y) == later.At(x, y)) continue;
      // The animation's box is 74 x 74 layout pixels, with its right and bottom edges excluded. A
      // changed pixel counts on one side or the other, so a stray change elsewhere on the page
      // fails the test.
      bool in_frame = x >= 83 * k && x < 157 * k && y >= 60 * k && y < 134 * k;
      (in_frame ? changed : outside) += 1;
    }
  EXPECT_GT(changed, 100);
  EXPECT_EQ(outside, 0);
}

TEST_P(RenderTest, ReleaseNotesScrollByDraggingTheThumb) {
  Page page(0, GetParam());
  ASSERT_TRUE(page.ok());
  const int k = page.k();
  auto* content = page.wnd().Find<CRichEditUI>(L"content");
  std::wstring notes;
  // Eight copies make the text taller than its box; without a scroll range there would be nothing
  // to drag.
  for (int i = 0; i < 8; ++i) notes += std::wstring(kNotes) + L"\n";
  content->SetText(notes);
  CScrollBarUI* bar = content->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  const int range = bar->GetScrollRange();
  ASSERT_GT(range, 0);
  CPaintManagerUI& pm = page.wnd().GetPaintManager();

  // The pointer takes the thumb and drags it; the notes follow the thumb.
  const RECT thumb = bar->GetThumbRect();
  // Two pixels below the thumb's top edge, so the press lands on the thumb and not on the track.
  const POINT grab{(thumb.left + thumb.right) / 2, thumb.top + 2};
  pm.OnButtonDown(grab);
  pm.OnMouseMove(POINT{grab.x, grab.y + 40 * k});
  EXPECT_GT(content->GetScrollPos(), 0);
  EXPECT_NEAR(bar->GetThumbRect().top, thumb.top + 40 * k, 1);
  // Dragged past the track's end the notes stop at their end, and a release ends the drag.
  pm.OnMouseMove(POINT{grab.x, grab.y + 1000 * k});
  EXPECT_EQ(content->GetScrollPos(), range);
  pm.OnButtonUp(POINT{grab.x, grab.y + 1000 * k});
  // Going back to the grab point would return the notes to the start if the drag were still held.
  pm.OnMouseMove(grab);
  EXPECT_EQ(content->GetScrollPos(), range);

  // A click on the track above the thumb goes one page back.
  const RECT bottom = bar->GetThumbRect();
  const POINT above{(bottom.left + bottom.right) / 2, bar->GetPos().top + 1};
  pm.OnButtonDown(above);
  pm.OnButtonUp(above);
  EXPECT_LT(content->GetScrollPos(), range);
}

TEST_P(RenderTest, WheelScrollsTheNotesByWholeLinesWithoutWrappingThemAgain) {
  Page page(0, GetParam());
  ASSERT_TRUE(page.ok());
  auto* content = page.wnd().Find<CRichEditUI>(L"content");
  std::wstring notes = L"【修复】第0个问题";
  for (int i = 1; i < 60; ++i) notes += L"\n【修复】第" + std::to_wstring(i) + L"个问题";
  content->SetText(notes);
  // Kept as a fraction, since the average line height need not be a whole pixel; the checks below
  // allow one pixel for that.
  const double line = content->GetContentHeight() / 60.0;  // short lines: none wraps
  CPaintManagerUI& pm = page.wnd().GetPaintManager();
  const RECT& box = content->GetPos();
  const POINT over{box.left + 20, box.top + 20};
  ASSERT_FALSE(page.Render("page0_notes_" + std::to_string(GetParam())).empty());
  // Read after the first render, so the wrapping needed to show the text is already counted.
  const int layouts = content->GetLayoutCount();

  pm.OnWheel(over, kWheelDelta);
  EXPECT_NEAR(content->GetScrollPos(), 3 * line, 1.0) << "a notch is three lines";
  pm.OnWheel(over, kWheelDelta / 3);  // smooth scrolling: a third of a notch is a line
  EXPECT_NEAR(content->GetScrollPos(), 4 * line, 1.0);
  pm.OnWheel(over, -kWheelDelta);
  EXPECT_NEAR(content->GetScrollPos(), 1 * line, 1.0);
  // A hundred notches ask for 300 lines of a 60 line text, so the position must stop at the range.
  for (int i = 0; i < 100; ++i) pm.OnWheel(over, kWheelDelta);
  EXPECT_EQ(content->GetScrollPos(), content->GetVerticalScrollBar()->GetScrollRange());
  // The thumb follows the pointer, and painting shows the notes as they were wrapped.
  const RECT thumb = content->GetVerticalScrollBar()->GetThumbRect();
  pm.OnButtonDown(POINT{thumb.left + 1, thumb.top + 2});
  for (int y = thumb.top; y >= box.top; y -= 3) pm.OnMouseMove(POINT{thumb.left + 1, y});
  // The loop moves in steps of 3 and can stop up to two pixels short of the box's top; this move
  // covers the rest.
  pm.OnMouseMove(POINT{thumb.left + 1, box.top});
  pm.OnButtonUp(POINT{thumb.left + 1, box.top});
  EXPECT_EQ(content->GetScrollPos(), 0);
  ASSERT_FALSE(page.Render("page0_notes_scrolled_" + std::to_string(GetParam())).empty());
  // Compared after the second render, so a new wrapping caused by painting would be counted as
  // well.
  EXPECT_EQ(content->GetLayoutCount(), layouts);
}

// Each frame of the animation asks for its own rectangle alone to be drawn again.
TEST_P(RenderTest, AnimationRedrawsOnlyItsFrame) {
  Page page(3, GetParam());
  ASSERT_TRUE(page.ok());
  auto* frame = page.wnd().Find<FrameImageUI>(L"launch_frame");
  frame->Play(true);
  std::vector<RECT> asked;
  // Set after Play, so only requests made during the ticks are recorded.
  page.wnd().GetPaintManager().SetInvalidateHandler([&](const RECT& rc) { asked.push_back(rc); });
  for (int i = 0; i < 3; ++i) tick(frame, FrameImageUI::kTimerId);
  // With no request at all, the loop below would pass without checking anything.
  ASSERT_FALSE(asked.empty());
  for (const RECT& rc : asked) EXPECT_EQ(rc, frame->GetPos());
}

INSTANTIATE_TEST_SUITE_P(Dpi, RenderTest, ::testing::Values(96, 192));

}  // namespace
