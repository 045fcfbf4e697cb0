// window_shot WINDOW-ID OUT.png: writes what the X window shows (its contents as the X server
// holds them, without a frame; transparent where the window's shape leaves it out) to a PNG file.
// Exit code 0 on success, 1 otherwise.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>

#include <cstdio>
#include <cstdlib>

// Copies the window through cairo: an Xlib surface reads the live window, an image surface of the
// same size starts fully transparent, and one paint, clipped to the window's shape, carries the
// pixels across before the image is written out.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_shot WINDOW-ID OUT.png\n");
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_shot: no display\n");
    return 1;
  }
  // Base 0 takes the prefix into account, so "0x10" and "16" both give window 16.
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    std::fprintf(stderr, "window_shot: window %s is not shown\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  cairo_surface_t* source = cairo_xlib_surface_create(display, window, attributes.visual,
                                                      attributes.width, attributes.height);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, attributes.width, attributes.height);
  cairo_t* cr = cairo_create(image);
  int shape_events = 0, shape_errors = 0, count = 0, ordering = 0;
  // Without the shape extension the outline stays null, no clip is set and the full rectangle is
  // painted.
  XRectangle* outline = XShapeQueryExtension(display, &shape_events, &shape_errors)
                            ? XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering)
                            : nullptr;
  if (outline != nullptr) {
    // The rectangles gather in one path so that the clip is their union; clipping to each in turn
    // would keep only their intersection.
    for (int i = 0; i < count; ++i)
      cairo_rectangle(cr, outline[i].x, outline[i].y, outline[i].width, outline[i].height);
    cairo_clip(cr);
    XFree(outline);
  }
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(image, argv[2]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  // This surface draws on the display connection, so it must go before XCloseDisplay.
  cairo_surface_destroy(source);
  XCloseDisplay(display);
  if (!ok) std::fprintf(stderr, "window_shot: cannot write %s\n", argv[2]);
  return ok ? 0 : 1;
}
