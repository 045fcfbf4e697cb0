// What every drawing backend of the toolkit must do alike: the pixels of fills, clips, layers and
// images, and where text goes. Only the interface is used, so that each backend meets the same
// cases; text is checked by its ink and measures, which rasterisers agree on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dui/ui_canvas.h"
#include "support/temp_dir.h"

using namespace DuiLib;

namespace {

int A(uint32_t p) {
  return int(p >> 24);
}
int R(uint32_t p) {
  return int((p >> 16) & 0xFF);
}

// Premultiplied pixels are equal within one step of rounding.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
  for (int shift : {0, 8, 16, 24})
    if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1)
      return ::testing::AssertionFailure()
             << std::hex << "0x" << actual << " is not 0x" << expected;
  return ::testing::AssertionSuccess();
}

class Picture {
 public:
  explicit Picture(SIZE size) : image_(make_image(size)), canvas_(make_canvas(*image_)) {}
  Canvas& canvas() { return *canvas_; }
  Image& image() { return *image_; }
  uint32_t At(int x, int y) const { return image_->ReadPixels()[y * image_->GetSize().cx + x]; }

 private:
  std::unique_ptr<Image> image_;
  std::unique_ptr<Canvas> canvas_;
};

TEST(Canvas, FillsClipsScalesAndClearsPremultipliedPixels) {
  Picture pic(SIZE{20, 20});
  Canvas& c = pic.canvas();
  c.FillRect(RECT{2, 2, 8, 8}, 0x80FF0000);
  EXPECT_TRUE(Near(pic.At(3, 3), 0x80800000));
  EXPECT_EQ(pic.At(8, 8), 0u);

  c.Save();
  c.Clip(RECT{10, 0, 20, 20});
  const RectF bounds = c.GetClipBounds();
  EXPECT_EQ(bounds.x, 10);
  EXPECT_EQ(bounds.width, 10);
  EXPECT_EQ(bounds.height, 20);
  c.FillRect(RECT{0, 0, 20, 20}, 0xFF0000FF);
  c.Restore();
  EXPECT_EQ(c.GetClipBounds().width, 20);
  EXPECT_EQ(pic.At(9, 15), 0u);
  EXPECT_EQ(pic.At(10, 15), 0xFF0000FFu);

  c.Save();
  c.Scale(2, 2);
  c.FillRect(RECT{0, 8, 2, 9}, 0xFF00FF00);  // device 0..4 x 16..18
  c.Restore();
  EXPECT_EQ(pic.At(3, 17), 0xFF00FF00u);
  EXPECT_EQ(pic.At(4, 17), 0u);

  // Clearing replaces what lies inside the clip, also with transparency.
  c.Save();
  c.Clip(RECT{0, 0, 12, 12});
  c.Clear(0x00000000);
  c.Restore();
  EXPECT_EQ(pic.At(3, 3), 0u);
  EXPECT_EQ(pic.At(11, 11), 0u);
  EXPECT_EQ(pic.At(12, 12), 0xFF0000FFu);
  c.Clear(0xFF000000);
  EXPECT_EQ(pic.At(12, 12), 0xFF000000u);

  // Whole coordinates are the edges between pixels; an edge inside a pixel covers part of it.
  Picture edges(SIZE{4, 4});
  edges.canvas().Scale(1.5, 1.5);
  edges.canvas().FillRect(RECT{0, 0, 1, 1}, 0xFFFFFFFF);  // device 0..1.5 x 0..1.5
  EXPECT_EQ(edges.At(0, 0), 0xFFFFFFFFu);
  EXPECT_TRUE(Near(edges.At(1, 0), 0x80808080));
  EXPECT_TRUE(Near(edges.At(1, 1), 0x40404040));
  EXPECT_EQ(edges.At(2, 0), 0u);
}

TEST(Canvas, ALayerFadesWhatItHoldsAsOne) {
  Picture pic(SIZE{30, 10});
  Canvas& c = pic.canvas();
  c.PushLayer();
  c.FillRect(RECT{0, 0, 20, 10}, 0xFFFFFFFF);
  c.FillRect(RECT{10, 0, 30, 10}, 0xFFFFFFFF);
  c.PopLayer(128);
  EXPECT_TRUE(Near(pic.At(5, 5), 0x80808080));
  EXPECT_EQ(pic.At(15, 5), pic.At(5, 5)) << "the overlap fades like the rest";
  EXPECT_EQ(pic.At(25, 5), pic.At(5, 5));
}

// A picture saved as PNG and decoded again: 4 x 2, left half opaque red, right half half-blue.
std::unique_ptr<Image> two_colour_image(const kx_test::TempDir& dir) {
  Picture pic(SIZE{4, 2});
  pic.canvas().FillRect(RECT{0, 0, 2, 2}, 0xFFFF0000);
  pic.canvas().FillRect(RECT{2, 0, 4, 2}, 0x800000FF);
  const std::string path = (dir.path() / "two.png").string();
  if (!save_png(pic.image(), path)) return nullptr;
  return decode_png(dir.Read("two.png"));
}

TEST(Canvas, ImagesRoundTripThroughPngAndDrawFromSourceToDestination) {
  kx_test::TempDir dir;
  std::unique_ptr<Image> image = two_colour_image(dir);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetSize().cx, 4);
  EXPECT_EQ(image->GetSize().cy, 2);
  const std::vector<uint32_t> pixels = image->ReadPixels();
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_TRUE(Near(pixels[7], 0x80000080));
  EXPECT_EQ(decode_png("not a png"), nullptr);
  EXPECT_EQ(decode_png(dir.Read("two.png").substr(0, 40)), nullptr);

  // The whole image over 16 x 8 at 10,10: the image's edges extend instead of fading into the
  // transparency around it, and nothing is drawn beside the destination.
  for (ImageFilter filter : {ImageFilter::kNearest, ImageFilter::kBilinear, ImageFilter::kBest}) {
    SCOPED_TRACE(int(filter));
    Picture pic(SIZE{30, 20});
    pic.canvas().DrawImage(*image, RectF{0, 0, 4, 2}, RectF{10, 10, 16, 8}, filter, 255);
    for (int y : {10, 17}) {
      EXPECT_EQ(pic.At(10, y), 0xFFFF0000u);
      EXPECT_TRUE(Near(pic.At(25, y), 0x80000080));
      EXPECT_EQ(pic.At(9, y), 0u);
      EXPECT_EQ(pic.At(26, y), 0u);
    }
    EXPECT_EQ(pic.At(12, 9), 0u);
    EXPECT_EQ(pic.At(12, 18), 0u);
  }
  // Part of it, pixel for pixel: the red half over 8 x 8.
  Picture part(SIZE{20, 20});
  part.canvas().DrawImage(*image, RectF{0, 0, 2, 2}, RectF{10, 10, 8, 8}, ImageFilter::kNearest,
                          255);
  for (int y = 10; y < 18; ++y)
    for (int x = 10; x < 18; ++x) ASSERT_EQ(part.At(x, y), 0xFFFF0000u) << x << "," << y;
  // At half alpha; the half-blue part pixel for pixel.
  Picture pic(SIZE{10, 10});
  pic.canvas().DrawImage(*image, RectF{0, 0, 2, 2}, RectF{0, 0, 2, 2}, ImageFilter::kNearest, 128);
  pic.canvas().DrawImage(*image, RectF{2, 0, 2, 2}, RectF{5, 5, 2, 2}, ImageFilter::kNearest, 255);
  EXPECT_TRUE(Near(pic.At(1, 1), 0x80800000));
  EXPECT_TRUE(Near(pic.At(6, 6), 0x80000080));
  EXPECT_EQ(pic.At(7, 6), 0u);
}

TEST(Canvas, TheBestFilterAveragesWhatAReductionFoldsTogether) {
  // A checkerboard of single black and white pixels, drawn at half its size.
  Picture board(SIZE{8, 8});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      board.canvas().FillRect(RECT{x, y, x + 1, y + 1}, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
  Picture best(SIZE{4, 4}), nearest(SIZE{4, 4});
  best.canvas().DrawImage(board.image(), RectF{0, 0, 8, 8}, RectF{0, 0, 4, 4}, ImageFilter::kBest,
                          255);
  nearest.canvas().DrawImage(board.image(), RectF{0, 0, 8, 8}, RectF{0, 0, 4, 4},
                             ImageFilter::kNearest, 255);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_NEAR(R(best.At(x, y)), 128, 20);
      EXPECT_TRUE(R(nearest.At(x, y)) == 0 || R(nearest.At(x, y)) == 255);
      EXPECT_EQ(A(best.At(x, y)), 255);
    }
}

// Where text's ink lands on a transparent picture, and how much of it there is.
struct Ink {
  RECT box{1 << 20, 1 << 20, -1, -1};
  long long amount = 0;  // the sum of coverage
  bool empty() const { return amount == 0; }
};

Ink ink_of(const Image& image) {
  Ink ink;
  const std::vector<uint32_t> pixels = image.ReadPixels();
  const int w = image.GetSize().cx;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (A(pixels[i]) == 0) continue;
    const int x = int(i % w), y = int(i / w);
    ink.box = RECT{std::min(ink.box.left, x), std::min(ink.box.top, y),
                   std::max(ink.box.right, x + 1), std::max(ink.box.bottom, y + 1)};
    ink.amount += A(pixels[i]);
  }
  return ink;
}

struct Drawn {
  SIZE size;
  std::vector<int> tops;
  Ink ink;
};

// The text laid out for the canvas and drawn at x, y (no clip), in black.
Drawn draw(const CDuiString& text, const TextFont& font, const TextOptions& options, int x = 0,
           int y = 0, DWORD colour = 0xFF000000) {
  Picture pic(SIZE{400, 200});
  std::unique_ptr<TextLayout> layout = pic.canvas().LayoutText(text, font, options);
  pic.canvas().DrawLayout(*layout, x, y, colour);
  return Drawn{layout->GetSize(), layout->GetLineTops(), ink_of(pic.image())};
}

const TextFont kFont{L"微软雅黑", 16};
const CDuiString kLong = L"正在更新中，请耐心等待更新完成后再启动 Downloading update files";

TEST(Canvas, TextIsMeasuredAndDrawnInItsFont) {
  const Drawn two = draw(L"更新", kFont, {});
  const Drawn five = draw(L"正在更新中", kFont, {});
  ASSERT_FALSE(two.ink.empty());
  EXPECT_GT(five.size.cx, two.size.cx * 2);
  EXPECT_GE(two.size.cy, 16);
  EXPECT_LE(two.size.cy, 16 * 2);
  EXPECT_EQ(two.tops, std::vector<int>{0});
  // The ink lies within the measured size.
  EXPECT_GE(five.ink.box.left, 0);
  EXPECT_LE(five.ink.box.right, five.size.cx + 1);
  EXPECT_LE(five.ink.box.bottom, five.size.cy + 1);

  TextFont big = kFont;
  big.pixel_size = 32;
  const Drawn large = draw(L"正在更新中", big, {});
  EXPECT_NEAR(
      double(large.ink.box.bottom - large.ink.box.top) / (five.ink.box.bottom - five.ink.box.top),
      2.0, 0.3);

  TextFont bold = kFont, underline = kFont, italic = kFont;
  bold.bold = true;
  underline.underline = true;
  italic.italic = true;
  EXPECT_GT(draw(L"正在更新中", bold, {}).ink.amount, five.ink.amount * 11 / 10);
  EXPECT_GT(draw(L"UPDATE", underline, {}).ink.box.bottom,
            draw(L"UPDATE", kFont, {}).ink.box.bottom);
  EXPECT_NE(draw(L"Update", italic, {}).ink.box.right, draw(L"Update", kFont, {}).ink.box.right);

  // A family the machine does not have still draws, in a face it has.
  EXPECT_FALSE(draw(L"正在更新 Update", TextFont{L"No Such Family 7", 16}, {}).ink.empty());
  // Kept layouts measure as the canvas's own.
  std::unique_ptr<TextLayout> kept = layout_text(L"正在更新中", kFont, {});
  EXPECT_NEAR(kept->GetSize().cx, five.size.cx, 1);
  EXPECT_NEAR(kept->GetSize().cy, five.size.cy, 1);

  // Full coverage shows the colour itself.
  Picture red(SIZE{200, 60});
  red.canvas().DrawLayout(*red.canvas().LayoutText(L"更新", TextFont{L"微软雅黑", 40, true}, {}), 0,
                          0, 0xFFFF0000);
  const std::vector<uint32_t> pixels = red.image().ReadPixels();
  EXPECT_NE(std::find(pixels.begin(), pixels.end(), 0xFFFF0000u), pixels.end());
}

TEST(Canvas, TextWrapsStaysOnOneLineOrEndsInAnEllipsisAsAsked) {
  TextOptions wrap;
  wrap.width = 120;
  wrap.wrap = true;
  const Drawn wrapped = draw(kLong, kFont, wrap);
  EXPECT_GT(wrapped.tops.size(), 2u);
  EXPECT_TRUE(std::is_sorted(wrapped.tops.begin(), wrapped.tops.end()));
  EXPECT_LE(wrapped.size.cx, 120);
  EXPECT_LE(wrapped.ink.box.right, 121);

  TextOptions one_line;
  one_line.width = 120;
  one_line.single_line = true;
  EXPECT_EQ(draw(L"第一行\n第二行", kFont, one_line).tops.size(), 1u);
  EXPECT_EQ(draw(L"第一行\n第二行", kFont, wrap).tops.size(), 2u);

  TextOptions ellipsis = one_line;
  ellipsis.ellipsis = true;
  const Drawn cut = draw(kLong, kFont, ellipsis);
  EXPECT_EQ(cut.tops.size(), 1u);
  EXPECT_LE(cut.size.cx, 120);
  EXPECT_LE(cut.ink.box.right, 121);
  EXPECT_GT(cut.ink.box.right, 80);

  // Too long for one line and neither wrapped nor cut: one line, centred on the width, out over
  // both of its sides.
  TextOptions centred = one_line;
  centred.align = TextAlign::kCenter;
  const Drawn over = draw(kLong, kFont, centred, 140);
  EXPECT_EQ(over.tops.size(), 1u);
  EXPECT_GT(over.size.cx, 120);
  EXPECT_LT(over.ink.box.left, 140);
  EXPECT_GT(over.ink.box.right, 260);
  EXPECT_NEAR(140 - over.ink.box.left, over.ink.box.right - 260, 4);
}

TEST(Canvas, TextAlignsInItsWidth) {
  // The ink's left edge, middle and right edge in a width of 300 from x 50.
  const auto ink_in_width = [](TextAlign align) {
    TextOptions options;
    options.width = 300;
    options.single_line = true;
    options.align = align;
    return draw(L"更新 Update", kFont, options, 50).ink.box;
  };
  const RECT left = ink_in_width(TextAlign::kLeft);
  const RECT centre = ink_in_width(TextAlign::kCenter);
  const RECT right = ink_in_width(TextAlign::kRight);
  EXPECT_NEAR(left.left, 50, 3);
  EXPECT_NEAR((centre.left + centre.right) / 2.0, 200, 3);
  EXPECT_NEAR(right.right, 350, 3);
  EXPECT_EQ(left.Width(), right.Width());
}

}  // namespace
