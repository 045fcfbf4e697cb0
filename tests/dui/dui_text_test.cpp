// Text decisions that need no drawing: where the wheel leaves a text viewer, and which installed
// font draws the layouts' Windows families.
#include <gtest/gtest.h>

#include <vector>

#include "dui/ui_font_fontconfig.h"
#include "dui/ui_line_scroll.h"

using namespace DuiLib;

namespace {

TEST(LineScroll, TheWheelLeavesWholeLinesAtTheTop) {
  // Lines of 15 and 16 pixels, as wrapped text gives them; 20 lines in a view of 100 pixels.
  std::vector<int> tops;
  // The step is chosen after i has grown, so the tops run 0, 15, 30, 46, 61, 76, 92: each third
  // line is 16 pixels high.
  for (int i = 0, top = 0; i < 20; ++i, top += (i % 3 == 0) ? 16 : 15) tops.push_back(top);
  const int content = tops.back() + 15;
  const int range = content - 100;
  const struct {
    const char* name;
    int pos;
    std::vector<int> turns;  // kWheelDelta a notch, down positive
    int expected;
  } cases[] = {
      {"a notch down moves three lines", 0, {120}, tops[3]},
      {"two notches", 0, {120, 120}, tops[6]},
      {"a notch up from there", tops[6], {-120}, tops[3]},
      {"from a cut line down: the next line counts as the first", tops[2] + 5, {120}, tops[5]},
      {"from a cut line up: its own top counts as the first", tops[2] + 5, {-120}, tops[0]},
      {"a third of a notch is one line", 0, {40}, tops[1]},
      {"three thirds are a notch", 0, {40, 40, 40}, tops[3]},
      {"a tenth of a notch is nothing yet", 0, {12}, 0},
      {"ten tenths are three lines", 0, std::vector<int>(10, 12), tops[3]},
      {"a turn back the other way starts afresh", tops[3], {30, -40}, tops[2]},
      {"past the end the view stops at the end of the text", tops[12], {120}, range},
      {"above the start it stays at the start", tops[1], {-360}, 0},
      {"from the end upwards the cut line counts", range, {-40}, tops[13]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scroller for each case, because it carries unused parts of a notch from one turn to
    // the next. Ten turns of 12 add up to three lines that way, while a turn of 30 followed by -40
    // drops the 30 and goes one full line up.
    LineScroll scroll;
    scroll.SetLines(tops, content, 100);
    int pos = c.pos;
    // The caller holds the position and hands it back with each turn.
    for (int turn : c.turns) pos = scroll.Wheel(pos, turn);
    EXPECT_EQ(pos, c.expected);
  }
  // Without lines there is no top to move to, and the position stays 0.
  LineScroll empty;
  empty.SetLines({}, 0, 100);
  EXPECT_EQ(empty.Wheel(0, 120), 0);
}

// Font folders as this host installs them: DejaVu with fontconfig, WenQuanYi with the project's
// set-up (fonts-wqy-microhei).
TEST(FontChoice, TheFaceCoversChineseOrTheMachineHasNone) {
  const char* kLatin = "/usr/share/fonts/truetype/dejavu";
  const char* kChinese = "/usr/share/fonts/truetype/wqy";
  const struct {
    const char* name;
    // Some cases swap the order of the folders, so the choice must not depend on which was added
    // first.
    std::vector<const char*> folders;
    const char* family;
    const char* chosen;
    bool covers;
  } cases[] = {
      {"a Windows family goes to the Chinese face",
       {kLatin, kChinese},
       "微软雅黑",
       "WenQuanYi Micro Hei",
       true},
      {"its Latin name too", {kLatin, kChinese}, "Microsoft Yahei", "WenQuanYi Micro Hei", true},
      {"a family without Chinese gives way",
       {kLatin, kChinese},
       "DejaVu Sans",
       "WenQuanYi Micro Hei",
       true},
      {"no family named", {kChinese, kLatin}, "", "WenQuanYi Micro Hei", true},
      {"without a Chinese face the family stays", {kLatin}, "微软雅黑", "微软雅黑", false},
      {"and no family is sans-serif", {kLatin}, "", "sans-serif", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new config holds no fonts, so a case sees only the folders it adds and not the rest of the
    // machine's fonts.
    FcConfig* config = FcConfigCreate();
    for (const char* folder : c.folders)
      ASSERT_TRUE(FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder)));
    const FontChoice choice = choose_font(config, c.family);
    EXPECT_EQ(choice.family, c.chosen);
    EXPECT_EQ(choice.covers_chinese, c.covers);
    FcConfigDestroy(config);
  }
}

}  // namespace
