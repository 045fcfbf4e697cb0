// Draws the images of the embedded skin into a folder (skin/framework). Everything is drawn at
// twice the layout size, as the layout expects. Usage: skin_painter <output folder>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Channels run from 0 to 1, as cairo takes them. Braces with three values leave a at 1, which is
// opaque.
struct Rgba {
  double r, g, b, a = 1.0;
};

// Each channel is the hex byte divided by 255: 0x15 is 21, and 21 / 255 gives 0.082.
const Rgba kDeep{0.082, 0.094, 0.192};    // #151830
const Rgba kIndigo{0.149, 0.118, 0.302};  // #261E4D
const Rgba kCyan{0.204, 0.816, 0.910};    // #34D0E8
const Rgba kViolet{0.545, 0.361, 0.965};  // #8B5CF6
const Rgba kWhite{1, 1, 1};

// The middle of the caption buttons' row and the header's height, in layout pixels.
constexpr double kButtonRow = 65;
// The 26-high buttons centred on 65 end at 78, so the divider at 92 leaves 14 below them.
constexpr double kHeaderHeight = 92;

// The two alphas multiply: a colour with a = 0.5 set at 0.5 paints at 0.25.
void set(cairo_t* cr, Rgba c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

// Only adds a closed path; the caller fills, strokes or clips it. The radius is cut to half the
// shorter side, since larger corner arcs would overlap: a bar 8 high gets at most 4.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::fmin(r, std::fmin(w, h) / 2);
  // Without a new sub-path, cairo_arc would draw a line from the current point to the first
  // corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// The caller owns the returned pattern and must release it; passing it to fill_with does that.
cairo_pattern_t* linear(double x0, double y0, double x1, double y1, Rgba a, Rgba b) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, a.a);
  cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, b.a);
  return p;
}

// Consumes both the current path and the caller's reference to the pattern, so p must not be used
// afterwards. The context holds its own reference from cairo_set_source on.
void fill_with(cairo_t* cr, cairo_pattern_t* p) {
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// Both stops have the same colour and only the alpha falls to 0, so the rim blends into whatever
// lies below. The strength comes from alpha alone; c.a is not used.
void glow(cairo_t* cr, double x, double y, double radius, Rgba c, double alpha) {
  cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, radius);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_arc(cr, x, y, radius, 0, 2 * kPi);
  fill_with(cr, p);
}

// Text centred on (cx, y top) in layout pixels.
void text(cairo_t* cr, const std::string& s, double cx, double y, double size, Rgba c,
          bool bold = false, double width = 0) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc =
      pango_font_description_from_string("WenQuanYi Micro Hei, Noto Sans CJK SC, sans-serif");
  // An absolute size is in drawing units rather than points, so it does not depend on a font
  // resolution: size 16 under the pages' scale of 2 comes out as 32 pixels.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  // The layout has taken its own copy, so the description can go at once.
  pango_font_description_free(desc);
  pango_layout_set_text(layout, s.c_str(), -1);
  // A width turns on wrapping and centres each line inside the box; without one the text stays on
  // a single line and is centred by its measured width.
  if (width > 0) {
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  }
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  set(cr, c);
  // With a width the box is centred, not the measured text: cx 365 and width 560 start it at 85.
  cairo_move_to(cr, width > 0 ? cx - width / 2 : cx - w / 2.0, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// The size is in image pixels, so a drawing that scales by 2 has half of it as its layout size.
// The surface starts fully transparent, and what draw leaves untouched stays so. A failed write,
// for example into a folder that does not exist, is printed and returned as false.
bool save(const std::string& folder, const char* name, int w, int h,
          const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  draw(cr);
  cairo_destroy(cr);
  std::string path = folder + "/" + name;
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  std::printf("%s %s (%d x %d)\n", ok ? "wrote" : "FAILED", path.c_str(), w, h);
  return ok;
}

// The product mark: a rounded square in the brand gradient with a stylised "T".
void logo(cairo_t* cr, double x, double y, double size) {
  rounded(cr, x, y, size, size, size * 0.28);
  fill_with(cr, linear(x, y, x + size, y + size, kCyan, kViolet));
  set(cr, kWhite);
  // The letter is laid out in tenths of the side, so it keeps its shape at any size. The bar spans
  // 2.5 to 7.5 and the stem 4.35 to 5.65, both centred on 5.
  double s = size / 10;
  rounded(cr, x + 2.5 * s, y + 2.6 * s, 5 * s, 1.3 * s, 0.6 * s);
  rounded(cr, x + 4.35 * s, y + 2.6 * s, 1.3 * s, 5 * s, 0.6 * s);
  // Both shapes run in the same direction, so under cairo's default winding rule their overlap
  // stays filled.
  cairo_fill(cr);
}

// The card every large page is drawn on: gradient, soft glows, a header with the product mark.
void card(cairo_t* cr, double w, double h) {
  rounded(cr, 0, 0, w, h, 12);
  cairo_save(cr);
  // Clipping keeps the glows and lines inside the round corners. The path is preserved because the
  // gradient fill on the next line uses it.
  cairo_clip_preserve(cr);
  fill_with(cr, linear(0, 0, w, h, kDeep, kIndigo));
  glow(cr, w * 0.88, h * 0.18, 260, kViolet, 0.35);
  glow(cr, w * 0.08, h * 0.95, 240, kCyan, 0.18);
  // Faint diagonal lines give the surface some texture.
  cairo_set_line_width(cr, 1);
  // Each line climbs from (x, h) to (x + h, 0). Starting at -h covers the top left corner too: at
  // h = 500 the first line begins at x = -500.
  for (double x = -h; x < w; x += 28) {
    cairo_move_to(cr, x, h);
    cairo_line_to(cr, x + h, 0);
  }
  set(cr, kWhite, 0.025);
  cairo_stroke(cr);
  // The header holds the failure pages' minimise and close buttons (26 x 26 at 608,52 and
  // 659,52): the mark and the name sit on their row, the divider below them.
  cairo_move_to(cr, 0, kHeaderHeight + 0.5);
  // The half offset puts the 1-wide line exactly between 92 and 93, so its edges stay sharp.
  cairo_line_to(cr, w, kHeaderHeight + 0.5);
  set(cr, kWhite, 0.06);
  cairo_stroke(cr);
  // Drops the clip and the line width before the header is drawn.
  cairo_restore(cr);
  // A mark 28 high starting 14 above the row spans 51 to 79, centred on 65.
  logo(cr, 24, kButtonRow - 14, 28);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc =
      pango_font_description_from_string("WenQuanYi Micro Hei, sans-serif");
  pango_font_description_set_absolute_size(desc, 16 * PANGO_SCALE);
  pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_markup(layout, "TavrinAide <span weight='normal' alpha='60%'>游戏助手</span>",
                          -1);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  set(cr, kWhite);
  // The measured height centres the name on the same row; x = 62 leaves 10 after the mark, which
  // ends at 52.
  cairo_move_to(cr, 62, kButtonRow - th / 2.0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void update_bg(cairo_t* cr) {
  // From here on, units are layout pixels: the 1460 x 1000 image becomes 730 x 500.
  cairo_scale(cr, 2, 2);
  card(cr, 730, 500);
  // Release-notes panel behind the rich edit.
  rounded(cr, 73, 142, 350, 200, 10);
  set(cr, Rgba{0, 0, 0}, 0.22);
  cairo_fill_preserve(cr);
  set(cr, kWhite, 0.07);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // An upgrade emblem on the right: rings around an upward arrow.
  double cx = 560, cy = 235;
  // The radii are 58, 84 and 110, with alphas 0.10, 0.07 and 0.04, so the rings fade outwards.
  for (int i = 0; i < 3; ++i) {
    cairo_arc(cr, cx, cy, 58 + i * 26, 0, 2 * kPi);
    set(cr, kWhite, 0.10 - i * 0.03);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  cairo_arc(cr, cx, cy, 52, 0, 2 * kPi);
  fill_with(cr, linear(cx - 52, cy - 52, cx + 52, cy + 52, kCyan, kViolet));
  set(cr, kWhite);
  cairo_move_to(cr, cx, cy - 30);
  cairo_line_to(cr, cx + 24, cy - 4);
  cairo_line_to(cr, cx + 9, cy - 4);
  cairo_line_to(cr, cx + 9, cy + 28);
  cairo_line_to(cr, cx - 9, cy + 28);
  cairo_line_to(cr, cx - 9, cy - 4);
  cairo_line_to(cr, cx - 24, cy - 4);
  cairo_close_path(cr);
  cairo_fill(cr);
  for (int i = 0; i < 14; ++i) {  // sparkles
    // Computed rather than random, so each run draws the same picture. Each sparkle turns about
    // 137.5 degrees further than the last, and the distance varies from 95 to 151: for i = 2, 74 %
    // 60 is 14, which gives 109.
    double a = i * 2.39996, r = 95 + (i * 37 % 60);
    cairo_arc(cr, cx + r * std::cos(a), cy + r * std::sin(a), 1.2 + (i % 3) * 0.6, 0, 2 * kPi);
    set(cr, i % 2 ? kCyan : kWhite, 0.6);
    cairo_fill(cr);
  }
  text(cr, "更新完成后将自动启动", cx, cy + 120, 13, Rgba{1, 1, 1, 0.45});
}

// Shared by both failure images: accent colours the glow and the disc, and plug chooses the symbol
// on it.
void failure_page(cairo_t* cr, const char* title, const char* detail, Rgba accent, bool plug) {
  cairo_scale(cr, 2, 2);
  card(cr, 730, 500);
  double cx = 365, cy = 165;
  glow(cr, cx, cy, 90, accent, 0.35);
  cairo_arc(cr, cx, cy, 46, 0, 2 * kPi);
  fill_with(cr, linear(cx - 46, cy - 46, cx + 46, cy + 46, accent,
                       Rgba{accent.r * 0.6, accent.g * 0.5, accent.b * 0.7}));
  set(cr, kWhite);
  if (plug) {  // a broken link: two half rings apart
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Angles grow clockwise because y points down, so this arc is the left half of its circle and
    // the next one the right half.
    cairo_arc(cr, cx - 14, cy + 6, 14, kPi * 0.5, kPi * 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, cx + 14, cy - 6, 14, -kPi * 0.5, kPi * 0.5);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - 6, cy - 22);
    cairo_line_to(cr, cx - 2, cy - 12);
    cairo_move_to(cr, cx + 6, cy + 22);
    cairo_line_to(cr, cx + 2, cy + 12);
    cairo_stroke(cr);
  } else {  // an exclamation mark
    rounded(cr, cx - 5, cy - 26, 10, 34, 5);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy + 20, 6, 0, 2 * kPi);
    cairo_fill(cr);
  }
  text(cr, title, cx, 232, 26, kWhite, true);
  // The width of 560 lets a long detail wrap instead of running off the card.
  text(cr, detail, cx, 278, 14, Rgba{1, 1, 1, 0.6}, false, 560);
}

// Stacks three states in one image, 45 layout pixels apart: 3 x 45 x 2 gives the 270 pixels that
// main passes as height. State 1 is stronger, state 2 is weaker and sits one pixel lower.
void button(cairo_t* cr, const char* label, bool primary) {
  cairo_scale(cr, 2, 2);
  for (int state = 0; state < 3; ++state) {
    cairo_save(cr);
    cairo_translate(cr, 0, state * 45);
    double lift = state == 2 ? 1 : 0;
    // Even lowered, the shape ends at 43 and stays within its 45-high frame.
    rounded(cr, 2, 2 + lift, 166, 40, 20);
    if (primary) {
      Rgba a = kCyan, b = kViolet;
      double k = state == 1 ? 1.12 : state == 2 ? 0.85 : 1.0;
      a = Rgba{std::fmin(1, a.r * k), std::fmin(1, a.g * k), std::fmin(1, a.b * k)};
      // Brightening can pass 1, hence the cap: violet's blue, 0.965 x 1.12, would be 1.08.
      b = Rgba{std::fmin(1, b.r * k), std::fmin(1, b.g * k), std::fmin(1, b.b * k)};
      fill_with(cr, linear(0, 0, 170, 45, a, b));
    } else {
      set(cr, kWhite, state == 0 ? 0.08 : state == 1 ? 0.16 : 0.05);
      cairo_fill_preserve(cr);
      set(cr, kWhite, state == 1 ? 0.7 : 0.4);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
    text(cr, label, 85, 11 + lift, 16, kWhite, primary);
    cairo_restore(cr);
  }
}

// Three states again, 26 layout pixels apart, matching an image of 52 x 156.
void caption_button(cairo_t* cr, bool close) {
  cairo_scale(cr, 2, 2);
  for (int state = 0; state < 3; ++state) {
    cairo_save(cr);
    cairo_translate(cr, 0, state * 26);
    // State 0 shows the bare symbol; the others put a disc behind it, so the disc must be painted
    // first.
    if (state > 0) {
      cairo_arc(cr, 13, 13, 12, 0, 2 * kPi);
      if (close)
        set(cr, Rgba{0.91, 0.27, 0.33}, state == 1 ? 0.95 : 0.75);
      else
        set(cr, kWhite, state == 1 ? 0.18 : 0.10);
      cairo_fill(cr);
    }
    set(cr, kWhite, state == 0 ? 0.75 : 1.0);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (close) {
      cairo_move_to(cr, 8.5, 8.5);
      cairo_line_to(cr, 17.5, 17.5);
      cairo_move_to(cr, 17.5, 8.5);
      cairo_line_to(cr, 8.5, 17.5);
    } else {
      cairo_move_to(cr, 8, 13.5);
      cairo_line_to(cr, 18, 13.5);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

// Draws without scaling: w and the fixed height of 8 are image pixels and must match the size
// given to save.
void bar(cairo_t* cr, int w, bool fore) {
  rounded(cr, 0, 0, w, 8, 4);
  if (fore)
    fill_with(cr, linear(0, 0, w, 0, kCyan, kViolet));
  else {
    set(cr, kWhite, 0.14);
    cairo_fill(cr);
  }
}

void launcher_bg(cairo_t* cr) {
  cairo_scale(cr, 2, 2);
  double w = 240, h = 260;
  rounded(cr, 0, 0, w, h, 12);
  cairo_save(cr);
  cairo_clip_preserve(cr);
  // The gradient ends at 205, just above the footer; beyond its end cairo continues with the last
  // colour.
  fill_with(cr, linear(0, 0, w, 205, kDeep, kIndigo));
  glow(cr, 120, 97, 110, kViolet, 0.35);
  // The light footer that carries the dark "Downloading" caption.
  cairo_rectangle(cr, 0, 206, w, h - 206);
  // Painted while the clip still holds, so the footer's lower corners follow the rounded outline.
  fill_with(cr, linear(0, 206, 0, h, Rgba{0.93, 0.94, 0.97}, Rgba{0.86, 0.88, 0.93}));
  cairo_restore(cr);
  logo(cr, 12, 12, 18);
  text(cr, "TavrinAide", 78, 13, 12, Rgba{1, 1, 1, 0.85}, true);
}

// One frame of the spinner: a comet ring of 16 dots turning once per 80 frames around the mark.
void spinner_frame(cairo_t* cr, int frame) {
  double cx = 74, cy = 74;
  // Frame 80 would equal frame 0, so the strip loops without a jump.
  double turn = frame / 80.0 * 2 * kPi;
  cairo_arc(cr, cx, cy, 60, 0, 2 * kPi);
  set(cr, kWhite, 0.07);
  cairo_set_line_width(cr, 10);
  cairo_stroke(cr);
  for (int i = 0; i < 16; ++i) {
    // The dots trail the head by 11.25 degrees each, so the sixteen span 168.75 degrees, not the
    // whole ring.
    double a = turn - i * (2 * kPi / 16) * 0.5;
    // t falls from 1 at the head to 1/16 at the last dot. It drives the colour from cyan towards
    // violet, the radius from 8 to about 3.3, and the alpha.
    double t = 1.0 - i / 16.0;
    Rgba c{kCyan.r + (kViolet.r - kCyan.r) * (1 - t), kCyan.g + (kViolet.g - kCyan.g) * (1 - t),
           kCyan.b + (kViolet.b - kCyan.b) * (1 - t)};
    cairo_arc(cr, cx + 60 * std::cos(a), cy + 60 * std::sin(a), 3 + 5 * t, 0, 2 * kPi);
    set(cr, c, 0.25 + 0.75 * t);
    cairo_fill(cr);
  }
  // The mark in the middle breathes a little with the turn.
  double s = 44 + 4 * std::sin(turn * 2);
  // The size swings between 40 and 48, twice per turn: at frame 10 the sine is 1 and the mark is
  // 48 wide.
  logo(cr, cx - s / 2, cy - s / 2, s);
}

}  // namespace

// Returns 2 for a wrong argument count, 1 if an image could not be written and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];
  bool ok = true;
  // The &= operator does not short-circuit, so a failed image does not keep the later ones from
  // being drawn.
  ok &= save(out, "update_bg.png", 1460, 1000, update_bg);
  ok &= save(out, "failed_bg.png", 1460, 1000, [](cairo_t* cr) {
    failure_page(cr, "更新失败",
                 "网络连接异常或文件校验未通过。请检查网络后重试，或前往官网下载最新版本。",
                 Rgba{0.98, 0.45, 0.30}, false);
  });
  ok &= save(out, "launch_failed_bg.png", 1460, 1000, [](cairo_t* cr) {
    failure_page(cr, "启动失败", "游戏助手未能正常启动。请重新启动，如问题仍然存在请联系客服。",
                 Rgba{0.95, 0.33, 0.45}, true);
  });
  ok &= save(out, "launcher_bg.png", 480, 520, launcher_bg);
  ok &= save(out, "home_btn.png", 340, 270, [](cairo_t* cr) { button(cr, "返回官网", false); });
  ok &= save(out, "retry_btn.png", 340, 270, [](cairo_t* cr) { button(cr, "重新更新", true); });
  ok &= save(out, "feedback_btn.png", 340, 270, [](cairo_t* cr) { button(cr, "联系客服", false); });
  ok &= save(out, "retry_launch_btn.png", 340, 270,
             [](cairo_t* cr) { button(cr, "重新启动", true); });
  ok &= save(out, "min_btn.png", 52, 156, [](cairo_t* cr) { caption_button(cr, false); });
  ok &= save(out, "close_btn.png", 52, 156, [](cairo_t* cr) { caption_button(cr, true); });
  ok &= save(out, "progress_back.png", 12, 8, [](cairo_t* cr) { bar(cr, 12, false); });
  ok &= save(out, "progress_front.png", 12, 8, [](cairo_t* cr) { bar(cr, 12, true); });
  ok &= save(out, "launch_progress_back.png", 9, 8, [](cairo_t* cr) { bar(cr, 9, false); });
  ok &= save(out, "launch_progress_front.png", 9, 8, [](cairo_t* cr) { bar(cr, 9, true); });
  ok &= save(out, "vscrollbar.png", 10, 40, [](cairo_t* cr) {
    rounded(cr, 0, 0, 10, 40, 5);
    set(cr, kWhite, 0.85);
    cairo_fill(cr);
  });
  // The 80 frames lie side by side in one strip, 11840 pixels wide. The spinner does not scale, so
  // its coordinates are image pixels with the centre at 74.
  ok &= save(out, "launch_update_frame.png", 80 * 148, 148, [](cairo_t* cr) {
    for (int f = 0; f < 80; ++f) {
      // Saving and restoring keeps the shifts from adding up from frame to frame.
      cairo_save(cr);
      cairo_translate(cr, f * 148, 0);
      spinner_frame(cr, f);
      cairo_restore(cr);
    }
  });
  return ok ? 0 : 1;
}
