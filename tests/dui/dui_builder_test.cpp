/*
 * Builds windows from skins held in a folder, a zip or the program's resources, and checks what
 * the finished control tree and images look like. A SkinWindow gets its skin source in the
 * constructor, Create builds the layout, and the paint manager then answers lookups by name, point
 * or image file, so each window test calls Create before it looks anything up. When the first
 * source yields no usable layout, the window is asked for a fallback, which it counts in
 * fallback_asked_; skin_failed_ records that no skin was left. Tests that feed XML text to
 * CDialogBuilder work without a window and attach the result to a paint manager themselves.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <vector>

#include "support/temp_dir.h"
#include "tests/dui/channel_skin.h"
#include "tests/dui/skin_window.h"

using namespace DuiLib;
using dui_test::SkinWindow;

namespace {

// One expected control. The page is the index passed to SelectPage before the lookup, and cls is
// what GetClass returns, not the tag written in the layout.
struct Placement {
  int page;
  const wchar_t* name;
  const wchar_t* cls;
  int x, y, w, h;  // window pixels at 96 DPI
};

// Panel offsets (30,30) folded in: these are where the window shows the controls.
const Placement kPlacements[] = {
    {0, L"update_title", L"TextUI", 85, 120, 280, 20},
    {0, L"percent_text", L"TextUI", 30, 379, 670, 16},  // the panel's width: centred on the bar
    {0, L"dl_progress", L"UpdateProgressUI", 115, 405, 500, 8},
    {0, L"content", L"RichEditUI", 85, 152, 325, 180},
    {1, L"failed_min_btn", L"ButtonUI", 608, 52, 26, 26},
    {1, L"failed_close_btn", L"ButtonUI", 659, 52, 26, 26},
    {1, L"home_btn", L"ButtonUI", 184, 345, 170, 45},
    {1, L"retry_btn", L"ButtonUI", 376, 345, 170, 45},
    {2, L"launch_failed_min_btn", L"ButtonUI", 608, 52, 26, 26},
    {2, L"launch_failed_close_btn", L"ButtonUI", 659, 52, 26, 26},
    {2, L"feedback_launch", L"ButtonUI", 184, 365, 170, 45},
    {2, L"retry_launch", L"ButtonUI", 376, 365, 170, 45},
    {3, L"launch_frame", L"FrameImageUI", 83, 60, 74, 74},
    {3, L"launch_percent_text", L"TextUI", 0, 170, 240, 16},
    {3, L"launch_progress", L"LaunchProgressUI", 40, 194, 160, 8},
};

class BuilderTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the host kind is set before any of its
  // windows is created.
  static void SetUpTestSuite() { CWindowWnd::SetHostKind(HostKind::kOffscreen); }
};

TEST_F(BuilderTest, RealLayoutPlacesEveryNamedControlAtBothDpis) {
  SkinWindow wnd(UILIB_FILE, dui_test::skin_folder());
  ASSERT_TRUE(wnd.Create(nullptr, L"test"));
  CPaintManagerUI& pm = wnd.GetPaintManager();
  // Zero shows that the folder's own layout was built. The embedded skin is 730 wide as well, so
  // the size checks alone could not tell the two apart.
  EXPECT_EQ(wnd.fallback_asked_, 0);
  EXPECT_EQ(pm.GetInitSize().cx, 730);
  EXPECT_EQ(pm.GetInitSize().cy, 500);
  EXPECT_EQ(pm.GetCaptionRect(), (RECT{0, 0, 0, 60}));
  EXPECT_TRUE(pm.IsLayered());
  EXPECT_EQ(wnd.Find<CTabLayoutUI>(L"MainTab")->GetCurSel(), 0);

  // Both passes use the same window, so the second one also checks that controls already built
  // move when the DPI changes.
  for (int dpi : {96, 192}) {
    pm.SetDPI(dpi);
    // The division is exact because both values are multiples of 96. A DPI such as 144 would be
    // cut to 1 and need another way of scaling.
    int k = dpi / 96;
    EXPECT_EQ(pm.GetClientSize().cx, 730 * k);
    for (const Placement& p : kPlacements) {
      SCOPED_TRACE(testing::Message() << "dpi " << dpi << " control " << p.name);
      // The page is made current before its control is measured, again in the second pass, since a
      // tab layout shows one page at a time.
      ASSERT_TRUE(wnd.SelectPage(p.page));
      CControlUI* c = pm.FindControl(p.name);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->GetClass(), p.cls);
      EXPECT_TRUE(c->IsFloat());
      // For home_btn at 192 DPI, k is 2 and the rectangle is 368, 690, 708, 780: the edges are
      // scaled, with right and bottom summed first.
      EXPECT_EQ(c->GetPos(), (RECT{p.x * k, p.y * k, (p.x + p.w) * k, (p.y + p.h) * k}));
    }
  }
}

TEST_F(BuilderTest, RealLayoutCarriesFontsStylesAndTexts) {
  SkinWindow wnd(UILIB_FILE, dui_test::skin_folder());
  ASSERT_TRUE(wnd.Create(nullptr, L"test"));
  CPaintManagerUI& pm = wnd.GetPaintManager();
  // The index is the font id the layout declares, so font 5 of the title below is the one of size
  // 16.
  const int sizes[] = {20, 26, 28, 18, 12, 16, 14};
  for (int id = 0; id < 7; ++id) {
    EXPECT_EQ(pm.GetFont(id).size, sizes[id]) << id;
    EXPECT_EQ(pm.GetFont(id).name, L"微软雅黑");
    EXPECT_FALSE(pm.GetFont(id).bold);
  }
  auto* title = wnd.Find<CLabelUI>(L"update_title");
  EXPECT_EQ(title->GetText(), L"发现新版本，请耐心等待更新…");
  EXPECT_EQ(title->GetFont(), 5);
  EXPECT_EQ(title->GetTextColor(), 0xFFFFFFFFu);
  EXPECT_EQ(wnd.Find<CLabelUI>(L"percent_text")->GetTextColor(), 0xFF999999u);

  // The rich edit's bar takes the layout's "VScrollBar" style.
  auto* content = wnd.Find<CRichEditUI>(L"content");
  ASSERT_NE(content->GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(content->GetVerticalScrollBar()->GetFixedWidth(), 5);
  EXPECT_FALSE(content->IsEnabled());
  EXPECT_TRUE(content->IsReadOnly());

  // The unnamed caption of the launching page.
  ASSERT_TRUE(wnd.SelectPage(3));
  // With no name to look up, the caption is found by a point: x 120 is the middle of the 240 wide
  // launching page, and y 220 lies below the progress bar, which ends at 194 + 8 = 202.
  CControlUI* caption = pm.FindControl(POINT{120, 220});
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetText(), L"Downloading");
  EXPECT_EQ(static_cast<CLabelUI*>(caption)->GetTextColor(), 0xFF474747u);
  // The commented-out button of page 0 does not exist.
  EXPECT_EQ(pm.FindControl(L"min_btn"), nullptr);
}

// Records what the builder asks for and when attributes arrive.
class ProbeControl : public CLabelUI {
 public:
  // Logs each attribute with "+" when the manager is already set and "-" when it is not. The call
  // must still go on to the base, or the control would have neither the name it is looked up by
  // nor its text.
  void SetAttribute(LPCTSTR name, LPCTSTR value) override {
    seen_ += std::wstring(name) + (GetManager() ? L"+" : L"-") + L";";
    CLabelUI::SetAttribute(name, value);
  }
  std::wstring seen_;
};

class RecordingCallback : public IDialogBuilderCallback {
 public:
  // A null return means that this callback does not make the tag. Nothing here deletes the probe,
  // so it passes to the caller.
  CControlUI* CreateControl(LPCTSTR cls) override {
    asked_.push_back(cls);
    return std::wstring(cls) == L"Probe" ? new ProbeControl : nullptr;
  }
  std::vector<std::wstring> asked_;
};

TEST_F(BuilderTest, UnknownTagsGoToTheCallbackAndAttributesFollowTheManager) {
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
    <Window size="200,100">
      <VerticalLayout name="root">
        <Probe name="probe" zeta="1" text="hi" alpha="2" />
        <Mystery name="lost"><Label name="inside" /></Mystery>
        <Label name="after" />
      </VerticalLayout>
    </Window>)";
  CPaintManagerUI pm;
  RecordingCallback callback;
  CControlUI* root = CDialogBuilder().CreateFromText(xml, &callback, &pm);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(pm.AttachDialog(root));
  // VerticalLayout and Label are missing from the list because the builder makes the tags it knows
  // without asking.
  EXPECT_EQ(callback.asked_, (std::vector<std::wstring>{L"Probe", L"Mystery"}));
  auto* probe = dynamic_cast<ProbeControl*>(pm.FindControl(L"probe"));
  ASSERT_NE(probe, nullptr);
  // Zeta before alpha shows that attributes arrive in the order of the XML, not sorted. Each "+"
  // shows that a control can rely on its manager while it reads them.
  EXPECT_EQ(probe->seen_, L"name+;zeta+;text+;alpha+;");
  EXPECT_EQ(probe->GetText(), L"hi");
  // A tag nobody makes is skipped with its children; its siblings stay.
  EXPECT_EQ(pm.FindControl(L"lost"), nullptr);
  EXPECT_EQ(pm.FindControl(L"inside"), nullptr);
  EXPECT_NE(pm.FindControl(L"after"), nullptr);
}

TEST_F(BuilderTest, LayoutsWithoutControlsAreRefused) {
  const char* cases[] = {
      "",
      "<Window size='10,10'>",                                           // not XML
      "<Page><Label/></Page>",                                           // no Window
      "<Window size='10,10'><Font id='0' name='x' size='9'/></Window>",  // no control
      "<Window size='10,10'><Nothing/></Window>",                        // only unknown tags
  };
  for (const char* xml : cases) {
    // A new manager for each case keeps what one refused layout may have left behind, such as its
    // font, out of the next.
    CPaintManagerUI pm;
    EXPECT_EQ(CDialogBuilder().CreateFromText(xml, nullptr, &pm), nullptr) << xml;
  }
}

// Writes a zip with the given entries.
void write_zip(const std::filesystem::path& path,
               const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // ZIP_CREATE makes the file when it is absent and ZIP_TRUNCATE drops the entries of an existing
  // one, so the archive holds just the given entries.
  zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The source refers to the bytes without copying them, and the 0 tells libzip not to free
    // them. They are read in zip_close, so the loop must bind by reference: a copy made per
    // iteration would be gone by then.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    // Once the entry is added, the archive owns the source and it must not be freed here.
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  // The file is written at this point, so a write error shows up here and not in the calls above.
  ASSERT_EQ(zip_close(z), 0);
}

TEST_F(BuilderTest, ChannelZipWithoutUsableLayoutFallsBackToTheEmbeddedSkin) {
  kx_test::TempDir dir;
  // Its width of 300 against the embedded skin's 730 tells which of the two was built. It carries
  // a MainTab so that the lookup at the end holds for both.
  const std::string small_layout =
      "<Window size='300,200'><VerticalLayout name='MainTab'/></Window>";
  write_zip(dir.path() / "skinex.zip", {{"framework/x.png", "not a png"}});
  write_zip(dir.path() / "skinun.zip", {{"layout/MainWnd.xml", "<Window><broken"}});
  write_zip(dir.path() / "good.zip", {{"Layout/MAINWND.xml", small_layout}});
  write_zip(dir.path() / "windows.zip", {{"layout\\MainWnd.xml", small_layout}});
  dir.Write("damaged.zip", "PK\x03\x04 this is not really a zip");
  // One archive and the skin expected from it. Missing.zip is never written, and the separator
  // ends the folder path, "/" unless a row sets its own.
  struct Case {
    const wchar_t* zip;
    bool falls_back;
    int width;
    const wchar_t* separator = L"/";
  } cases[] = {
      {L"skinex.zip", true, 730},  // no layout in the archive
      {L"skinun.zip", true, 730},  // layout is not XML
      {L"damaged.zip", true, 730},      {L"missing.zip", true, 730},
      {L"good.zip", false, 300},         // names in a zip ignore case
      {L"windows.zip", false, 300},      // and may separate with "\"
      {L"good.zip", false, 300, L"\\"},  // the folder as the window hands it, "\" last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zip " << std::filesystem::path(c.zip));
    SkinWindow wnd(UILIB_ZIP, dir.wpath() + c.separator, c.zip, UILIB_ZIPRESOURCE);
    ASSERT_TRUE(wnd.Create(nullptr, L"test"));
    // The fallback is asked for once when the archive fails and not at all when its layout is
    // usable.
    EXPECT_EQ(wnd.fallback_asked_, c.falls_back ? 1 : 0);
    // Falling back is not a failure: the flag stays false as long as some skin could be built.
    EXPECT_FALSE(wnd.skin_failed_);
    EXPECT_EQ(wnd.GetPaintManager().GetInitSize().cx, c.width);
    EXPECT_NE(wnd.GetPaintManager().FindControl(L"MainTab"), nullptr);
  }
}

// A channel skin package beside the embedded skin, as the launcher's window opens it.
class ChannelImagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CWindowWnd::SetHostKind(HostKind::kOffscreen); }

  // The window over the package; nullptr when no skin could be built at all.
  std::unique_ptr<dui_test::SkinWindow> Open(const dui_test::ChannelSkin& skin) {
    // The package has to be on disk before Create reads it. Each call replaces the file of the
    // call before, so a test can open several packages in turn.
    skin.WriteZip(dir_.path() / "skinex.zip");
    auto wnd = std::make_unique<dui_test::SkinWindow>(UILIB_ZIP, dir_.wpath() + L"/", L"skinex.zip",
                                                      UILIB_ZIPRESOURCE, UILIB_ZIPRESOURCE);
    if (!wnd->Create(nullptr, L"test")) return nullptr;
    return wnd;
  }
  // An absent image counts as width 0, which fails the comparison in the caller instead of
  // dereferencing null.
  static int Width(dui_test::SkinWindow& wnd, const wchar_t* file) {
    const Image* image = wnd.GetPaintManager().GetImage(file);
    return image ? image->GetSize().cx : 0;
  }

  kx_test::TempDir dir_;
};

TEST_F(ChannelImagesTest, ImagesThePackageCannotServeComeFromTheEmbeddedSkin) {
  const std::string kBackground = "framework/update_bg.png";
  // The width tells where the background came from: the package's own is 730 wide, the embedded
  // one 1460. The last case is refused for its size, as 12000 x 12000 pixels of 4 bytes would take
  // 576 MB.
  const struct {
    const char* name;
    dui_test::ChannelSkin skin;
    int background_width;  // of the image the window draws the update page with
  } cases[] = {
      {"an image of its own",
       [&] {
         auto skin = dui_test::ChannelSkin::Embedded();
         skin.files[kBackground] = dui_test::grey_png(730, 500);
         return skin;
       }(),
       730},
      {"the layout alone", dui_test::ChannelSkin::Embedded().OnlyLayout(), 1460},
      {"an image that is no PNG",
       [&] {
         auto skin = dui_test::ChannelSkin::Embedded();
         skin.files[kBackground] = "not a png";
         return skin;
       }(),
       1460},
      {"an image of 12000 x 12000",
       [&] {
         auto skin = dui_test::ChannelSkin::Embedded();
         skin.files[kBackground] = dui_test::grey_png(12000, 12000);
         return skin;
       }(),
       1460},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wnd = Open(c.skin);
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->fallback_asked_, 0) << "the package's layout is used";
    EXPECT_EQ(Width(*wnd, L"framework/update_bg.png"), c.background_width);
    // No case replaces this image, so it must be found whether the package carries it or holds the
    // layout alone.
    EXPECT_EQ(Width(*wnd, L"framework/close_btn.png"), 52);
  }
}

TEST_F(ChannelImagesTest, ALayoutNamingAnImageNeitherSkinHoldsIsNotUsed) {
  auto skin = dui_test::ChannelSkin::Embedded().Edit("framework/failed_bg.png",
                                                     "framework/channel_only.png");
  auto wnd = Open(skin);
  ASSERT_NE(wnd, nullptr);
  // An image that is named but held nowhere rejects the whole layout, while in the test above a
  // bad image is merely replaced from the embedded skin.
  EXPECT_EQ(wnd->fallback_asked_, 1);
  EXPECT_EQ(Width(*wnd, L"framework/failed_bg.png"), 1460);
  // The references are those of the embedded layout now; nothing of the rejected one may remain
  // among them.
  EXPECT_FALSE(wnd->GetPaintManager().GetImageReferences().contains(L"framework/channel_only.png"));
}

TEST_F(BuilderTest, NoSkinAtAllIsReportedAndCreationFails) {
  kx_test::TempDir dir;
  SkinWindow wnd(UILIB_ZIP, dir.wpath(), L"missing.zip");  // the toolkit's own answer: none
  EXPECT_FALSE(wnd.Create(nullptr, L"test"));
  // The window is asked once even though its answer is none, and the failed answer does not lead
  // to a second question.
  EXPECT_EQ(wnd.fallback_asked_, 1);
  EXPECT_TRUE(wnd.skin_failed_);
  EXPECT_EQ(wnd.GetHWND(), nullptr);
}

TEST_F(BuilderTest, EmbeddedSkinHoldsTheLayoutAndImagesAtTheirSizes) {
  SkinWindow wnd(UILIB_ZIPRESOURCE, L"");
  ASSERT_TRUE(wnd.Create(nullptr, L"test"));
  CPaintManagerUI& pm = wnd.GetPaintManager();
  // This local type hides DuiLib::Image, which is why the loop below spells out the namespace.
  struct Image {
    const wchar_t* file;
    int w, h;
  } images[] = {
      {L"framework/update_bg.png", 1460, 1000},
      {L"framework/failed_bg.png", 1460, 1000},
      {L"framework/launch_failed_bg.png", 1460, 1000},
      {L"framework/launcher_bg.png", 480, 520},
      {L"framework/min_btn.png", 52, 156},
      {L"framework/close_btn.png", 52, 156},
      {L"framework/home_btn.png", 340, 270},
      {L"framework/retry_btn.png", 340, 270},
      {L"framework/feedback_btn.png", 340, 270},
      {L"framework/retry_launch_btn.png", 340, 270},
      {L"framework/progress_back.png", 12, 8},
      {L"framework/progress_front.png", 12, 8},
      {L"framework/launch_progress_back.png", 9, 8},
      {L"framework/launch_progress_front.png", 9, 8},
      {L"framework/launch_update_frame.png", 11840, 148},
      {L"framework\\vscrollbar.png", 10, 40},
  };
  // The page backgrounds are twice the 730 x 500 window, enough for 192 DPI. The
  // launch_update_frame strip is 80 frames of 148 side by side, 11840 in all. The entry with a
  // backslash checks that both separators find an image.
  for (const Image& i : images) {
    const DuiLib::Image* s = pm.GetImage(i.file);
    ASSERT_NE(s, nullptr) << std::filesystem::path(i.file);
    EXPECT_EQ(s->GetSize().cx, i.w);
    EXPECT_EQ(s->GetSize().cy, i.h);
  }
  // Null is the answer both for a name the skin does not hold and for a file that is there but
  // cannot be decoded.
  EXPECT_EQ(pm.GetImage(L"framework/none.png"), nullptr);
  EXPECT_EQ(pm.GetImage(L"layout/MainWnd.xml"), nullptr);  // not a PNG
}

TEST(ImageDescription, ParsesWhatLayoutsWrite) {
  // An empty RECT stands for a part the text leaves out, and fade is 255 unless a usable value is
  // given, so '300' also ends at 255. Text without any attribute is taken as the file name. Spaces
  // and either kind of quote are accepted, and a description without a file is not valid although
  // its source is still read.
  struct Case {
    const wchar_t* text;
    const wchar_t* file;
    RECT source, corner;
    int fade;
    bool valid;
  } cases[] = {
      {L"framework/a.png", L"framework/a.png", {}, {}, 255, true},
      {L"file='b.png' source='0,52,52,104'", L"b.png", {0, 52, 52, 104}, {}, 255, true},
      {L"file='c.png' corner='4,4,4,4' fade='150'", L"c.png", {}, {4, 4, 4, 4}, 150, true},
      {L"fade='300' file='d.png' source='1, 2,3 ,4'", L"d.png", {1, 2, 3, 4}, {}, 255, true},
      {L"file = 'e.png'  source= '0,1,2,3' fade =\"9\"", L"e.png", {0, 1, 2, 3}, {}, 9, true},
      {L"source='0,0,1,1'", L"", {0, 0, 1, 1}, {}, 255, false},
      {L"", L"", {}, {}, 255, false},
  };
  for (const Case& c : cases) {
    TImageDrawUI d = TImageDrawUI::Parse(c.text);
    SCOPED_TRACE(testing::Message() << std::filesystem::path(c.text));
    EXPECT_EQ(d.file, c.file);
    EXPECT_EQ(d.source, c.source);
    EXPECT_EQ(d.corner, c.corner);
    EXPECT_EQ(d.fade, c.fade);
    EXPECT_EQ(d.valid, c.valid);
  }
}

}  // namespace
