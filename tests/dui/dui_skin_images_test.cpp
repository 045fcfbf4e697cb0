// What the toolkit takes of a skin's images: headers read before anything is decoded, a bound on
// their size, images scaled once for each size they are drawn at, and the images of an icon file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "dui/ui_icon.h"
#include "dui/ui_image_limits.h"
#include "tests/dui/channel_skin.h"
#include "tests/dui/skin_window.h"

using namespace DuiLib;

namespace {

TEST(ImageLimits, HeaderGivesTheSizeAndTheBoundRefusesHugeImages) {
  const struct {
    const char* name;
    std::string bytes;
    bool png;
    SIZE size;
    bool allowed;
  } cases[] = {
      {"the launching page's strip", dui_test::grey_png(11840, 148), true, {11840, 148}, true},
      {"a background", dui_test::grey_png(1460, 1000), true, {1460, 1000}, true},
      {"just over the pixel bound", dui_test::grey_png(2829, 2829), true, {2829, 2829}, false},
      {"12000 x 12000", dui_test::grey_png(12000, 12000), true, {12000, 12000}, false},
      {"a strip wider than an image may be", dui_test::grey_png(40000, 1), true, {40000, 1}, false},
      {"a header that claims 2^31 rows",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\x80\0\0\0", 24),
       false,
       {},
       false},
      {"no PNG", "GIF89a and more bytes than a header", false, {}, false},
      {"a PNG cut in its header",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18),
       false,
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SIZE size;
    ASSERT_EQ(read_png_size(c.bytes, size), c.png);
    if (!c.png) continue;
    EXPECT_EQ(size.cx, c.size.cx);
    EXPECT_EQ(size.cy, c.size.cy);
    EXPECT_EQ(image_size_allowed(size), c.allowed);
  }
}

// The cached drawing is the drawing: scaled once, it paints the same pixels as scaling each time.
TEST(ScaledImages, LargeImagesAreScaledOncePerSizeAndDrawTheSame) {
  CPaintManagerUI pm;
  pm.SetSkinSource(SkinSource::FromFolder(dui_test::skin_folder()));
  const Image* strip = pm.GetImage(L"framework/launch_update_frame.png");
  ASSERT_NE(strip, nullptr);
  // The frame drawn into a picture of its own; its pixels.
  auto draw = [&](ScaledImageCache* cache, int frame) {
    TImageDrawUI image =
        TImageDrawUI::Parse(L"file='x' source='" + std::to_wstring(frame * 148) + L",0," +
                            std::to_wstring(frame * 148 + 148) + L",148' fade='200'");
    std::unique_ptr<Image> target = make_image(SIZE{100, 100});
    draw_image(*make_canvas(*target), *strip, RECT{3, 5, 3 + 92, 5 + 92}, image, 125,
               cache);  // 120 DPI
    return target->ReadPixels();
  };
  const auto channel = [](uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); };
  ScaledImageCache cache;
  for (int frame : {0, 1, 79}) {
    SCOPED_TRACE(frame);
    const std::vector<uint32_t> direct = draw(nullptr, frame);
    draw(&cache, frame);
    const std::vector<uint32_t> cached = draw(&cache, frame);  // again, from the cache
    int differ = 0, drawn = 0;
    for (size_t i = 0; i < direct.size(); ++i) {
      drawn += direct[i] != 0;
      for (int shift : {0, 8, 16, 24})
        differ += std::abs(channel(direct[i], shift) - channel(cached[i], shift)) > 1;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(drawn, 92 * 92 / 4) << "the frame is drawn";
  }
  EXPECT_EQ(cache.Count(), 3u);
  EXPECT_EQ(cache.Bytes(), 3u * 92 * 4 * 92);

  // Drawn at its own size an image is copied, not kept.
  std::unique_ptr<Image> target = make_image(SIZE{200, 200});
  draw_image(*make_canvas(*target), *strip, RECT{0, 0, 148, 148},
             TImageDrawUI::Parse(L"file='x' source='0,0,148,148'"), 200, &cache);
  EXPECT_EQ(cache.Count(), 3u);
}

// The window's icon: each image of the product's icon file on its own, for the desktop to pick.
TEST(IconFile, SplitsIntoImagesADecoderReadsOneByOne) {
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/assets/launcher.ico", std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string ico = read.str();
  const auto bytes = [](const std::string& s) {
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                          s.size());
  };
  const std::vector<std::string> images = split_icon(bytes(ico));
  ASSERT_EQ(images.size(), 9u);
  const int sides[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(sides[i]);
    SIZE size;
    if (read_png_size(images[i], size)) {
      EXPECT_EQ(size.cx, sides[i]);
      continue;
    }
    // A bitmap image goes into an icon file of its own: one entry, its data right behind it.
    ASSERT_GT(images[i].size(), 22u);
    EXPECT_EQ(images[i].substr(0, 6), std::string("\0\0\1\0\1\0", 6));
    EXPECT_EQ(static_cast<unsigned char>(images[i][6]), sides[i] % 256);
    EXPECT_EQ(images[i].substr(18, 4), std::string("\x16\0\0\0", 4));
    EXPECT_EQ(images[i].substr(22, 4), std::string("\x28\0\0\0", 4));  // BITMAPINFOHEADER
  }
  // Damaged files give what they still hold, and nothing beyond their end.
  EXPECT_TRUE(split_icon(bytes("")).empty());
  EXPECT_TRUE(split_icon(bytes(ico.substr(0, 40))).empty());
  EXPECT_TRUE(split_icon(bytes(std::string("\0\0\2\0\1\0", 6) + ico.substr(6))).empty());
  EXPECT_EQ(split_icon(bytes(ico.substr(0, 20000))).size(), 5u);
}

}  // namespace
