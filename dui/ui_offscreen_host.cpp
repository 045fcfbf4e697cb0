/*
 * A window host without a window: it passes sizes on to the paint manager, remembers whether it is
 * shown or minimized, and ignores position, focus, icon and resizing. Since a screenshot paints
 * the whole tree into a new image, no surface is kept and invalidation has nothing to do. The
 * manager is borrowed and must outlive the host.
 */
#include "dui/ui_canvas.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_window_host.h"

namespace DuiLib {

namespace {

class OffscreenHost : public WindowHost {
 public:
  explicit OffscreenHost(CPaintManagerUI* manager) : manager_(manager) {}
  void SetSize(int cx, int cy) override { manager_->SetClientSize(cx, cy); }
  void SetSizeCentered(int cx, int cy) override { SetSize(cx, cy); }
  SIZE GetSize() const override { return manager_->GetClientSize(); }
  void Center() override {}
  void Show(bool show, bool focus) override {
    (void)focus;
    visible_ = show;
    // Showing also ends the minimized state; hiding leaves it as it was.
    if (show) minimized_ = false;
  }
  bool IsVisible() const override { return visible_; }
  void Minimize() override { minimized_ = true; }
  bool IsMinimized() const override { return minimized_; }
  void BringToFront() override {}
  void SetResizable(bool resizable) override { (void)resizable; }
  void SetIcon(std::span<const unsigned char> ico) override { (void)ico; }
  void Invalidate(const RECT& rect) override { (void)rect; }
  bool SaveScreenshot(const std::string& png_path) override {
    return render_to_png(manager_, png_path);
  }

 private:
  CPaintManagerUI* manager_;
  bool visible_ = false;
  bool minimized_ = false;
};

}  // namespace

std::unique_ptr<WindowHost> make_offscreen_host(CPaintManagerUI* manager) {
  return std::make_unique<OffscreenHost>(manager);
}

bool render_to_png(CPaintManagerUI* manager, const std::string& png_path) {
  SIZE size = manager->GetClientSize();
  // An empty client area makes no image, so the caller gets false and no file is written.
  if (size.cx <= 0 || size.cy <= 0) return false;
  std::unique_ptr<Image> image = make_image(size);
  if (!image) return false;
  manager->Paint(*make_canvas(*image));
  return save_png(*image, png_path);
}

}  // namespace DuiLib
