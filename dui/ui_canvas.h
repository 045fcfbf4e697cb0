// What the controls draw with: a canvas over a 32-bit picture or a window, decoded images and laid
// out text. One drawing library of the platform implements it (ui_canvas_cairo.cpp with pango on
// Linux, ui_canvas_gdiplus.cpp on Windows); nothing of that library shows here.
//
// Coordinates are device pixels, y downwards, until Scale changes them. Whole coordinates fall on
// the edges between pixels: pixel (x, y) is the square from x, y to x + 1, y + 1, so a RECT of
// whole numbers covers whole pixels and a fractional edge covers part of one, blended by coverage
// (GDI+ draws so with PixelOffsetModeHalf). Colours are 0xAARRGGBB, not premultiplied; pictures
// hold premultiplied 32-bit ARGB, drawn with source-over unless stated otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dui/ui_base.h"

namespace DuiLib {

// A rectangle that may fall between pixels (the parts of a nine-slice at 125 %).
struct RectF {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// How an image drawn at another size is resampled.
enum class ImageFilter {
  kNearest,   // pixel copies; for images drawn at their own size
  kBilinear,  // cheap, soft; blurs strong reductions
  kBest,      // the library's best for the size: averages the pixels a reduction folds together
};

class Image {
 public:
  virtual ~Image() = default;
  virtual SIZE GetSize() const = 0;
  // The pixels row by row, premultiplied 0xAARRGGBB.
  virtual std::vector<uint32_t> ReadPixels() const = 0;
};

struct TextFont {
  CDuiString family;  // a layout's family name; the backend picks the installed face that draws it
  double pixel_size = 12;  // the em height
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

enum class TextAlign { kLeft, kCenter, kRight };

struct TextOptions {
  // The width lines are aligned in, and broken or cut at; 0 for none (lines as long as they are,
  // aligned to the longest).
  int width = 0;
  // Lines longer than the width break between words, inside a word that is longer than the width.
  bool wrap = false;
  // One line: line breaks in the text do not break it, and without wrap a line longer than the
  // width stays one line, cut by the caller's clip.
  bool single_line = false;
  // A single line longer than the width ends in "…" within it.
  bool ellipsis = false;
  TextAlign align = TextAlign::kLeft;
};

// Text laid out once, measured, and drawn any number of times.
class TextLayout {
 public:
  virtual ~TextLayout() = default;
  // The size of the laid-out text's lines (their full height, not only the ink), whole pixels.
  virtual SIZE GetSize() const = 0;
  // The top of each line from the layout's top, first line first.
  virtual std::vector<int> GetLineTops() const = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Saves the clip and the transformation; Restore brings back the last saved.
  virtual void Save() = 0;
  virtual void Restore() = 0;
  // Narrows the clip to rect (in the current transformation).
  virtual void Clip(const RECT& rect) = 0;
  // The bounds of the clip in the current transformation.
  virtual RectF GetClipBounds() const = 0;
  // Scales what is drawn, clipped and laid out from now on, font sizes included.
  virtual void Scale(double sx, double sy) = 0;

  // Replaces every pixel inside the clip with argb (no blending).
  virtual void Clear(DWORD argb) = 0;
  virtual void FillRect(const RECT& rect, DWORD argb) = 0;

  // Draws until PopLayer into a layer of its own, which PopLayer then lays over the canvas at
  // alpha (0 transparent .. 255 opaque): parts drawn next to each other fade as one. Save and
  // Restore pair up inside a layer.
  virtual void PushLayer() = 0;
  virtual void PopLayer(int alpha) = 0;

  // Draws the source part of image (image pixels) stretched over dest at alpha; drawing stays
  // inside dest. At the image's own edges the filter extends the edge pixels instead of fading
  // into transparency; inside the image it may reach the pixels next to the source part, so that
  // the slices of one image drawn side by side join without seams.
  virtual void DrawImage(const Image& image, const RectF& source, const RectF& dest,
                         ImageFilter filter, int alpha) = 0;

  // Text laid out for this canvas's target, for drawing now.
  virtual std::unique_ptr<TextLayout> LayoutText(const CDuiString& text, const TextFont& font,
                                                 const TextOptions& options) = 0;
  // Draws layout with the top left corner of its first line's full height (GetSize) at x, y.
  virtual void DrawLayout(const TextLayout& layout, double x, double y, DWORD argb) = 0;
};

// The backend's images and canvases. nullptr when the bytes are no PNG the library decodes.
std::unique_ptr<Image> decode_png(std::string_view bytes);
// A transparent picture.
std::unique_ptr<Image> make_image(SIZE size);
// A canvas drawing into image, which must come from this backend and outlive it.
std::unique_ptr<Canvas> make_canvas(Image& image);
// Text laid out apart from any canvas, to be kept and drawn on any canvas later.
std::unique_ptr<TextLayout> layout_text(const CDuiString& text, const TextFont& font,
                                        const TextOptions& options);
bool save_png(const Image& image, const std::string& path);

}  // namespace DuiLib
