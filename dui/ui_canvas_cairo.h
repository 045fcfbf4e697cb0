// The cairo backend's own entry, for the one caller that holds a cairo context of its own: the GTK
// window host, which draws into the context GTK hands it.
#pragma once

#include <cairo.h>

#include <memory>

#include "dui/ui_canvas.h"

namespace DuiLib {

// A canvas drawing through cr (referenced while the canvas lives).
std::unique_ptr<Canvas> make_cairo_canvas(cairo_t* cr);

}  // namespace DuiLib
