// The GDI+ backend's own entries: pictures over the caller's pixels (the window host's DIB
// section) and the choice of font family, in the test prefix whose font substitutes map the
// skin's Windows font names to the installed Chinese font.
#include <gtest/gtest.h>

#include <objidl.h>
#include <windows.h>

// After them: GDI+ needs their COM and GDI declarations.
#include <gdiplus.h>

#include <string>
#include <vector>

#include "dui/ui_canvas_gdiplus.h"
#include "dui/ui_font.h"
#include "dui/ui_font_gdiplus.h"

namespace {

std::wstring family_name(const Gdiplus::FontFamily* family) {
  wchar_t name[LF_FACESIZE] = {};
  if (family == nullptr || family->GetFamilyName(name) != Gdiplus::Ok) return std::wstring();
  return name;
}

TEST(GdiplusCanvas, DrawsIntoTheCallersPixels) {
  std::vector<uint32_t> pixels(40 * 20, 0);
  std::unique_ptr<DuiLib::Image> image = DuiLib::wrap_pixels(pixels.data(), DuiLib::SIZE{40, 20});
  ASSERT_NE(image, nullptr);
  std::unique_ptr<DuiLib::Canvas> canvas = DuiLib::make_canvas(*image);
  canvas->FillRect(DuiLib::RECT{0, 0, 10, 10}, 0x80FF0000);
  EXPECT_EQ(pixels[5 * 40 + 5], 0x80800000u);
  // What GDI+ itself draws lands there too: an image and text.
  std::unique_ptr<DuiLib::Image> red = DuiLib::make_image(DuiLib::SIZE{2, 2});
  DuiLib::make_canvas(*red)->FillRect(DuiLib::RECT{0, 0, 2, 2}, 0xFFFF0000);
  canvas->DrawImage(*red, {0, 0, 2, 2}, {10, 0, 4, 4}, DuiLib::ImageFilter::kNearest, 255);
  EXPECT_EQ(pixels[1 * 40 + 11], 0xFFFF0000u);
  canvas->DrawLayout(*canvas->LayoutText(L"更新", DuiLib::TextFont{L"微软雅黑", 16}, {}), 20, 0,
                     0xFF000000);
  int ink = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 40; ++x) ink += pixels[size_t(y) * 40 + size_t(x)] != 0;
  EXPECT_GT(ink, 20);
  EXPECT_EQ(image->ReadPixels(), pixels);
  EXPECT_EQ(DuiLib::wrap_pixels(nullptr, DuiLib::SIZE{4, 4}), nullptr);
}

TEST(GdiplusFonts, SkinNamesResolveThroughTheSubstitutesAndUnknownOnesFallBack) {
  // GDI+ finds neither Chinese UI font name itself here: only the substitutes lead to a family.
  ASSERT_TRUE(DuiLib::start_gdiplus());
  EXPECT_NE(Gdiplus::FontFamily(L"Microsoft YaHei").GetLastStatus(), Gdiplus::Ok);
  const std::wstring chinese = family_name(DuiLib::installed_family(L"WenQuanYi Micro Hei"));
  ASSERT_FALSE(chinese.empty());
  for (const wchar_t* name : {L"微软雅黑", L"Microsoft YaHei", L"No Such Family 7", L""}) {
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(name));
    EXPECT_EQ(family_name(DuiLib::installed_family(name)), chinese);
  }
  EXPECT_TRUE(DuiLib::chinese_text_covered());
}

}  // namespace
