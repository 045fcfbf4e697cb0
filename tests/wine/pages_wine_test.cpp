// The window's four pages drawn by the Windows canvas (GDI+, under Wine, by page_shots.exe) and by
// this one (cairo and pango): the same layout. The two text rasterisers draw glyphs of their own,
// so each page is compared twice: without its text, block by block, where an image missing, a box
// a few pixels off or a wrong alpha shows; and its texts by where each was laid out and where its
// ink landed, within a few pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/png.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/dui/page_shots.h"
#include "wine/wine_paths.h"

namespace {

namespace fs = std::filesystem;
using dui_test::TextDraw;
using kx_test::Png;

const fs::path kWindowsBin = KX_WINDOWS_BIN_DIR;

// Without text: blocks of 4 x 4 layout pixels, whose premultiplied channel means may differ by
// this much (the two libraries resample images a little differently).
constexpr int kBlock = 4;
constexpr int kBlockTolerance = 20;
// Texts: layout pixels that a text's box or ink may lie apart, and the share of a text's width
// that its right edge may (glyph advances differ a little, and add up along a line), and of its
// height that its bottom may.
constexpr int kTextTolerance = 3;
constexpr double kWidthShare = 0.05;

std::vector<TextDraw> read_texts(const fs::path& path) {
  std::vector<TextDraw> texts;
  std::ifstream in(path);
  std::string clip, box;
  TextDraw t;
  while (in >> clip >> t.clip.x >> t.clip.y >> t.clip.width >> t.clip.height >> box >> t.box.x >>
         t.box.y >> t.box.width >> t.box.height)
    texts.push_back(t);
  return texts;
}

int channel(uint32_t p, int c) {
  return int((p >> (8 * c)) & 0xFF);
}

// The ink of one text: the pixels inside its clip where the page with text differs from the page
// without. An empty box (right < left) when there is none.
DuiLib::RECT ink_of(const Png& with, const Png& without, const DuiLib::RectF& clip) {
  DuiLib::RECT ink{1 << 20, 1 << 20, -1, -1};
  const int x0 = std::max(0, int(std::floor(clip.x))), y0 = std::max(0, int(std::floor(clip.y)));
  const int x1 = std::min(with.width(), int(std::ceil(clip.x + clip.width)));
  const int y1 = std::min(with.height(), int(std::ceil(clip.y + clip.height)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int most = 0;
      for (int c = 0; c < 4; ++c)
        most = std::max(most, std::abs(channel(with.At(x, y), c) - channel(without.At(x, y), c)));
      if (most <= 32) continue;
      ink = DuiLib::RECT{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                         std::max(ink.bottom, y + 1)};
    }
  return ink;
}

class PagesUnderWine : public ::testing::Test {
 protected:
  // Both backends' pictures of every page, drawn once for the suite.
  static void SetUpTestSuite() {
    dirs_ = new Dirs();
    ASSERT_EQ(kx_test::RunProgram({KX_WINE_PREFIX_TOOL, "fresh", Prefix()}, 120000), 0);
    std::string output;
    const bool ran = kx_test::RunTool(
        {KX_WINE_PREFIX_TOOL, "run", Prefix(),
         kx_test::windows_path(kWindowsBin / "page_shots.exe"), kx_test::windows_path(Gdiplus())},
        300000, &output);
    kx_test::RunProgram({KX_WINE_PREFIX_TOOL, "stop", Prefix()}, 60000);
    ASSERT_TRUE(ran) << output;
    for (int index = 0; index < dui_test::kShotPages; ++index)
      for (int dpi : dui_test::kShotDpis)
        ASSERT_TRUE(dui_test::write_page_shots(index, dpi, Cairo().string()))
            << dui_test::shot_name(index, dpi);
  }
  static void TearDownTestSuite() { delete dirs_; }

  struct Dirs {
    kx_test::TempDir prefix, gdiplus, cairo;
  };
  static std::string Prefix() { return (dirs_->prefix.path() / "prefix").string(); }
  static fs::path Gdiplus() { return dirs_->gdiplus.path(); }
  static fs::path Cairo() { return dirs_->cairo.path(); }

  static Dirs* dirs_;
};

PagesUnderWine::Dirs* PagesUnderWine::dirs_ = nullptr;

// Keeps both backends' pictures of a page that differ, for looking at.
void keep_pictures(const fs::path& gdiplus, const fs::path& cairo, const std::string& name) {
  for (const char* suffix : {".png", "_bare.png"})
    for (const auto& [from, backend] : {std::pair{gdiplus, "gdiplus"}, std::pair{cairo, "cairo"}})
      fs::copy_file(
          from / (name + suffix),
          fs::path(dui_test::artifact_dir()) / ("wine_pages_" + name + "_" + backend + suffix),
          fs::copy_options::overwrite_existing);
}

TEST_F(PagesUnderWine, BoxesImagesAndTextsLieWhereCairoPutsThem) {
  int texts_compared = 0;  // the failure pages' texts are images of the skin
  for (int index = 0; index < dui_test::kShotPages; ++index)
    for (int dpi : dui_test::kShotDpis) {
      const std::string name = dui_test::shot_name(index, dpi);
      SCOPED_TRACE(name);
      struct KeepOnFailure {
        std::string name;
        ~KeepOnFailure() {
          if (::testing::Test::HasFailure()) keep_pictures(Gdiplus(), Cairo(), name);
        }
      } keep{name};
      const int k = dpi / 96;
      const Png gdiplus(Gdiplus() / (name + ".png")), cairo(Cairo() / (name + ".png"));
      const Png gdiplus_bare(Gdiplus() / (name + "_bare.png"));
      const Png cairo_bare(Cairo() / (name + "_bare.png"));
      ASSERT_TRUE(gdiplus.ok() && cairo.ok() && gdiplus_bare.ok() && cairo_bare.ok());
      ASSERT_EQ(gdiplus.width(), cairo.width());
      ASSERT_EQ(gdiplus.height(), cairo.height());

      // Without text, block by block.
      const int side = kBlock * k;
      int differing = 0, worst = 0, worst_x = 0, worst_y = 0;
      for (int by = 0; by * side < cairo.height(); ++by)
        for (int bx = 0; bx * side < cairo.width(); ++bx) {
          long sum[2][4] = {};
          for (int y = by * side; y < std::min(cairo.height(), (by + 1) * side); ++y)
            for (int x = bx * side; x < std::min(cairo.width(), (bx + 1) * side); ++x)
              for (int c = 0; c < 4; ++c) {
                sum[0][c] += channel(gdiplus_bare.At(x, y), c);
                sum[1][c] += channel(cairo_bare.At(x, y), c);
              }
          long most = 0;
          for (int c = 0; c < 4; ++c) most = std::max(most, std::labs(sum[0][c] - sum[1][c]));
          const int mean = int(most / (side * side));
          differing += mean > kBlockTolerance;
          if (mean > worst) worst = mean, worst_x = bx * side, worst_y = by * side;
        }
      EXPECT_EQ(differing, 0) << "blocks of " << side << " pixels differ without text; most ("
                              << worst << ") at " << worst_x << "," << worst_y;

      // The texts, drawn in the same order by the same layout.
      const std::vector<TextDraw> ours = read_texts(Gdiplus() / (name + ".txt"));
      const std::vector<TextDraw> theirs = read_texts(Cairo() / (name + ".txt"));
      ASSERT_EQ(ours.size(), theirs.size());
      texts_compared += int(ours.size());
      for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(testing::Message()
                     << "text " << i << " in " << theirs[i].clip.x << "," << theirs[i].clip.y);
        const TextDraw &a = ours[i], &b = theirs[i];
        EXPECT_NEAR(a.clip.x, b.clip.x, 0.5);
        EXPECT_NEAR(a.clip.y, b.clip.y, 0.5);
        EXPECT_NEAR(a.clip.width, b.clip.width, 0.5);
        EXPECT_NEAR(a.clip.height, b.clip.height, 0.5);
        const double near = kTextTolerance * k, wide = near + kWidthShare * b.box.width;
        EXPECT_NEAR(a.box.x, b.box.x, near);
        EXPECT_NEAR(a.box.y, b.box.y, near);
        EXPECT_NEAR(a.box.width, b.box.width, wide);
        // Line heights differ a little too, and add up over lines.
        EXPECT_NEAR(a.box.height, b.box.height, near + kWidthShare * b.box.height);
        const DuiLib::RECT ink_a = ink_of(gdiplus, gdiplus_bare, a.clip);
        const DuiLib::RECT ink_b = ink_of(cairo, cairo_bare, b.clip);
        ASSERT_EQ(ink_a.right < 0, ink_b.right < 0) << "text drawn by one backend only";
        if (ink_b.right < 0) continue;
        EXPECT_NEAR(ink_a.left, ink_b.left, near);
        EXPECT_NEAR(ink_a.top, ink_b.top, near);
        EXPECT_NEAR(ink_a.right, ink_b.right, wide);
        EXPECT_NEAR(ink_a.bottom, ink_b.bottom, near + kWidthShare * b.box.height);
      }
    }
  EXPECT_GT(texts_compared, 4);
}

}  // namespace
