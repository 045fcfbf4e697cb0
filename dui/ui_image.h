// Image descriptions as layouts write them ("file='a.png' source='l,t,r,b' corner='l,t,r,b'
// fade='n'" or a bare file name) and their drawing with cairo.
#pragma once

#include <cairo.h>

#include "dui/ui_base.h"

namespace DuiLib {

struct TImageDrawUI {
  CDuiString file;
  RECT source;         // image pixels; all 0 means the whole image
  RECT corner;         // image pixels kept unstretched at each edge
  RECT dest;           // control-relative layout pixels; all 0 means the whole rectangle
  int fade = 255;      // 0 transparent .. 255 opaque
  bool valid = false;  // false for an empty or unreadable description

  static TImageDrawUI Parse(const CDuiString& description);
};

// Draws part `source` of image into rect (device pixels) as a nine-slice: the corners keep their
// size multiplied by corner_scale (percent), edges and centre stretch.
void draw_image(cairo_t* cr, cairo_surface_t* image, const RECT& rect, const TImageDrawUI& draw,
                int corner_scale);

}  // namespace DuiLib
