// The four pages as users see them, at 96, 144 and 192 DPI, against pictures of them kept in
// tests/dui/data/pages: every image, bar, fade and text where it was, in its colours. A picture
// keeps the mean of each block of 4 x 4 layout pixels: small enough to keep, yet an edge or a line
// of text one pixel off changes the blocks it crosses by far more than rounding does.
//
// After a deliberate change of what a page shows, write them anew and look at them:
//   KX_WRITE_PAGE_REFERENCES=1 build/bin/dui_pages_test
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/dui/skin_window.h"

using namespace DuiLib;
using dui_test::Png;

namespace {

constexpr int kBlock = 4;  // layout pixels
// For each channel of a block's mean: rounding, and the PNG's own un-premultiplying.
constexpr int kTolerance = 3;

// Premultiplied channel means of each block, row by row.
struct Blocks {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> means;
};

// side: of a block in device pixels.
Blocks blocks_of(const Png& png, int side) {
  Blocks out{(png.width() + side - 1) / side, (png.height() + side - 1) / side, {}};
  for (int by = 0; by < out.height; ++by)
    for (int bx = 0; bx < out.width; ++bx) {
      int sum[4] = {0, 0, 0, 0}, count = 0;
      for (int y = by * side; y < std::min(png.height(), (by + 1) * side); ++y)
        for (int x = bx * side; x < std::min(png.width(), (bx + 1) * side); ++x, ++count)
          for (int c = 0; c < 4; ++c) sum[c] += (png.At(x, y) >> (8 * c)) & 0xFF;
      uint32_t mean = 0;
      for (int c = 0; c < 4; ++c) mean |= uint32_t((sum[c] + count / 2) / count) << (8 * c);
      out.means.push_back(mean);
    }
  return out;
}

bool write_blocks(const Blocks& blocks, const std::string& path) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, blocks.width, blocks.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < blocks.height; ++y)
    for (int x = 0; x < blocks.width; ++x)
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = blocks.means[y * blocks.width + x];
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// The page in a state that shows what it draws.
std::string render(int index, int dpi, const std::string& name) {
  dui_test::Page page(index, dpi);
  if (!page.ok()) return std::string();
  page.ShowEverything(index);
  return page.Render(name);
}

class PagesTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PagesTest, LookAsTheyDid) {
  const auto [index, dpi] = GetParam();
  const std::string name = "page" + std::to_string(index) + "_" + std::to_string(dpi);
  const std::string shot = render(index, dpi, "pages_" + name);
  ASSERT_FALSE(shot.empty());
  Png png(shot);
  ASSERT_TRUE(png.ok());
  const int side = kBlock * dpi / 96;
  const Blocks now = blocks_of(png, side);
  const std::string reference =
      std::string(KX_SOURCE_DIR) + "/tests/dui/data/pages/" + name + ".png";
  if (std::getenv("KX_WRITE_PAGE_REFERENCES") != nullptr) {
    std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
    ASSERT_TRUE(write_blocks(now, reference)) << reference;
    return;
  }
  Png kept(reference);
  ASSERT_TRUE(kept.ok()) << reference;
  ASSERT_EQ(kept.width(), now.width);
  ASSERT_EQ(kept.height(), now.height);
  // The blocks that differ, and the worst of them, for the message.
  int differing = 0, worst = 0, worst_at = 0;
  Blocks difference = now;
  for (int i = 0; i < int(now.means.size()); ++i) {
    const uint32_t was = kept.At(i % now.width, i / now.width);
    int most = 0;
    for (int c = 0; c < 4; ++c)
      most = std::max(
          most, std::abs(int((now.means[i] >> (8 * c)) & 0xFF) - int((was >> (8 * c)) & 0xFF)));
    differing += most > kTolerance;
    if (most > worst) worst = most, worst_at = i;
    difference.means[i] = most > kTolerance ? 0xFFFF0000 : 0xFF000000;
  }
  if (differing > 0)
    write_blocks(difference, dui_test::artifact_dir() + "/pages_diff_" + name + ".png");
  EXPECT_EQ(differing, 0) << "blocks of " << side << " x " << side << " pixels differ; most ("
                          << worst << ") at pixel " << worst_at % now.width * side << ","
                          << worst_at / now.width * side << " of " << shot;
}

INSTANTIATE_TEST_SUITE_P(Pages, PagesTest,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3),
                                            ::testing::Values(96, 144, 192)),
                         [](const auto& info) {
                           return "page" + std::to_string(std::get<0>(info.param)) + "_at_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
