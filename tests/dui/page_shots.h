// The four pages drawn by this platform's canvas for comparing with the other platform's: each
// page with its text and without it, and where each text went. Written by the Windows program
// wine/page_shots.cpp and read by the Linux suite's wine/pages_wine_test.cpp, which draws its own.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dui/ui_canvas.h"
#include "tests/dui/skin_window.h"

namespace dui_test {

// One layout drawn: the clip it was drawn in and the box of its lines, in device pixels.
struct TextDraw {
  DuiLib::RectF clip;
  DuiLib::RectF box;
};

// A canvas that hands everything on to another one, notes where text goes, and draws it or not.
class TextNotingCanvas : public DuiLib::Canvas {
 public:
  TextNotingCanvas(DuiLib::Canvas& canvas, bool draw_text) : to_(canvas), draw_text_(draw_text) {}
  const std::vector<TextDraw>& texts() const { return texts_; }

  void Save() override {
    saved_.push_back(scale_);
    to_.Save();
  }
  void Restore() override {
    if (!saved_.empty()) scale_ = saved_.back(), saved_.pop_back();
    to_.Restore();
  }
  void Clip(const DuiLib::RECT& rect) override { to_.Clip(rect); }
  DuiLib::RectF GetClipBounds() const override { return to_.GetClipBounds(); }
  void Scale(double sx, double sy) override {
    scale_.x *= sx;
    scale_.y *= sy;
    to_.Scale(sx, sy);
  }
  void Clear(DuiLib::DWORD argb) override { to_.Clear(argb); }
  void FillRect(const DuiLib::RECT& rect, DuiLib::DWORD argb) override { to_.FillRect(rect, argb); }
  void PushLayer() override { to_.PushLayer(); }
  void PopLayer(int alpha) override { to_.PopLayer(alpha); }
  void DrawImage(const DuiLib::Image& image, const DuiLib::RectF& source, const DuiLib::RectF& dest,
                 DuiLib::ImageFilter filter, int alpha) override {
    to_.DrawImage(image, source, dest, filter, alpha);
  }
  std::unique_ptr<DuiLib::TextLayout> LayoutText(const DuiLib::CDuiString& text,
                                                 const DuiLib::TextFont& font,
                                                 const DuiLib::TextOptions& options) override {
    return to_.LayoutText(text, font, options);
  }
  void DrawLayout(const DuiLib::TextLayout& layout, double x, double y,
                  DuiLib::DWORD argb) override {
    const DuiLib::SIZE size = layout.GetSize();
    texts_.push_back(
        TextDraw{Device(to_.GetClipBounds()), Device({x, y, double(size.cx), double(size.cy)})});
    if (draw_text_) to_.DrawLayout(layout, x, y, argb);
  }

 private:
  DuiLib::RectF Device(const DuiLib::RectF& r) const {
    return {r.x * scale_.x, r.y * scale_.y, r.width * scale_.x, r.height * scale_.y};
  }
  struct Factor {
    double x = 1, y = 1;
  };
  DuiLib::Canvas& to_;
  bool draw_text_;
  Factor scale_;
  std::vector<Factor> saved_;
  std::vector<TextDraw> texts_;
};

// The pages compared, at 96 and 192 DPI: whole device pixels a layout pixel.
inline constexpr int kShotPages = 4;
inline constexpr int kShotDpis[] = {96, 192};

inline std::string shot_name(int index, int dpi) {
  return "page" + std::to_string(index) + "_" + std::to_string(dpi);
}

// Writes <name>.png (the page), <name>_bare.png (without its text) and <name>.txt (a line
// "clip x y w h box x y w h" for each text drawn) into folder; false when any could not be.
inline bool write_page_shots(int index, int dpi, const std::string& folder) {
  Page page(index, dpi);
  if (!page.ok()) return false;
  // Notes that fit: the scroll bar's thumb measures the notes' text, whose line height is the
  // text engine's own.
  page.ShowEverything(index, false);
  DuiLib::CPaintManagerUI& pm = page.wnd().GetPaintManager();
  const std::string name = folder + "/" + shot_name(index, dpi);
  std::vector<TextDraw> texts;
  for (bool with_text : {true, false}) {
    std::unique_ptr<DuiLib::Image> image = DuiLib::make_image(pm.GetClientSize());
    if (!image) return false;
    std::unique_ptr<DuiLib::Canvas> canvas = DuiLib::make_canvas(*image);
    TextNotingCanvas noting(*canvas, with_text);
    pm.Paint(noting);
    if (!DuiLib::save_png(*image, name + (with_text ? ".png" : "_bare.png"))) return false;
    if (with_text) texts = noting.texts();
  }
  std::ofstream out(name + ".txt");
  for (const TextDraw& t : texts) {
    char line[256];
    std::snprintf(line, sizeof line, "clip %.2f %.2f %.2f %.2f box %.2f %.2f %.2f %.2f\n", t.clip.x,
                  t.clip.y, t.clip.width, t.clip.height, t.box.x, t.box.y, t.box.width,
                  t.box.height);
    out << line;
  }
  return bool(out);
}

}  // namespace dui_test
