// What drawing the updater's window costs the toolkit: each page painted whole into an offscreen
// picture at 96, 144 and 192 DPI, and the launching page's animation, one tick and the repaint of
// its frame's rectangle, as the window draws it 20 times a second. Images are decoded, and large
// ones scaled, by the first paint, as in the window; the loop measures the paints after it.
//
// The peer is the toolkit as it drew straight on cairo (commit 76fa36e): built from that tree, the
// same source paints through a cairo context, and "heap" counts the bytes the C library has handed
// out once the page is open and painted (the decoded and scaled images, the control tree).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "dui/UIlib.h"
#include "helper_launcher/wnd/control_registry.h"
#include "helper_launcher/wnd/frame_image_ui.h"

using namespace DuiLib;

namespace {

class BenchWindow : public WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"TV_HELPER_WND"; }
  CDuiString GetSkinFile() override { return L"layout/MainWnd.xml"; }
  CDuiString GetSkinFolder() override { return L"" KX_SOURCE_DIR "/skin/"; }
  UILIB_RESOURCETYPE GetResourceType() const override { return UILIB_FILE; }
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    return callback_.CreateControl(pstrClass);
  }

 private:
  CDuiCallback callback_;
};

// The page at the DPI in an offscreen window of its size, with text on it; nullptr on failure.
std::unique_ptr<BenchWindow> open_page(int page, int dpi) {
  CWindowWnd::SetHostKind(HostKind::kOffscreen);
  auto wnd = std::make_unique<BenchWindow>();
  if (!wnd->Create(nullptr, L"bench")) return nullptr;
  CPaintManagerUI& pm = wnd->GetPaintManager();
  pm.SetDPI(dpi);
  auto* tabs = static_cast<CTabLayoutUI*>(pm.FindControl(L"MainTab"));
  if (tabs == nullptr || !tabs->SelectItem(page)) return nullptr;
  if (page == 0)
    pm.FindControl(L"content")
        ->SetText(
            L"【新增】游戏助手支持全新的战绩分析面板，一键查看近期对局。\n"
            L"【优化】启动速度提升约 30%，内存占用进一步降低。\n"
            L"Fixes for high-DPI screens and faster start-up.");
  if (page == 3) wnd->ResizeClient(pm.ScaleValue(240), pm.ScaleValue(260));
  return wnd;
}

#if __has_include("dui/ui_canvas.h")
#include "dui/ui_canvas.h"

using Target = std::unique_ptr<Image>;
Target make_target(SIZE size) {
  return make_image(size);
}

// One paint of the window, or of the part of it inside clip.
void paint(CPaintManagerUI& pm, Target& target, const RECT* clip) {
  std::unique_ptr<Canvas> canvas = make_canvas(*target);
  if (clip != nullptr) canvas->Clip(*clip);
  pm.Paint(*canvas);
}
#else
#include <cairo.h>

using Target = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
Target make_target(SIZE size) {
  return Target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy),
                &cairo_surface_destroy);
}

void paint(CPaintManagerUI& pm, Target& target, const RECT* clip) {
  cairo_t* cr = cairo_create(target.get());
  if (clip != nullptr) {
    cairo_rectangle(cr, clip->left, clip->top, clip->Width(), clip->Height());
    cairo_clip(cr);
  }
  pm.Paint(cr);
  cairo_destroy(cr);
}
#endif

// Bytes in use from the C library's heap, mapped blocks (large pictures) included.
double heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

void BM_PaintPage(benchmark::State& state) {
  std::unique_ptr<BenchWindow> wnd =
      open_page(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!wnd) return state.SkipWithError("the page cannot be opened");
  CPaintManagerUI& pm = wnd->GetPaintManager();
  Target target = make_target(pm.GetClientSize());
  paint(pm, target, nullptr);
  state.counters["heap"] = heap_bytes();
  for (auto _ : state) paint(pm, target, nullptr);
}
BENCHMARK(BM_PaintPage)
    ->ArgNames({"page", "dpi"})
    ->ArgsProduct({{0, 1, 2, 3}, {96, 144, 192}})
    ->Unit(benchmark::kMicrosecond);

void BM_AnimationTick(benchmark::State& state) {
  std::unique_ptr<BenchWindow> wnd = open_page(3, static_cast<int>(state.range(0)));
  if (!wnd) return state.SkipWithError("the page cannot be opened");
  CPaintManagerUI& pm = wnd->GetPaintManager();
  auto* frame = static_cast<FrameImageUI*>(pm.FindControl(L"launch_frame"));
  Target target = make_target(pm.GetClientSize());
  frame->Play(false);
  TEventUI tick;
  tick.Type = UIEVENT_TIMER;
  tick.pSender = frame;
  tick.wParam = FrameImageUI::kTimerId;
  // Every frame once, so that each is decoded and scaled before the loop.
  for (int i = 0; i < 81; ++i) {
    frame->Event(tick);
    paint(pm, target, &frame->GetPos());
  }
  state.counters["heap"] = heap_bytes();
  for (auto _ : state) {
    frame->Event(tick);
    paint(pm, target, &frame->GetPos());
  }
}
BENCHMARK(BM_AnimationTick)
    ->ArgName("dpi")
    ->Arg(96)
    ->Arg(120)
    ->Arg(144)
    ->Arg(192)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
