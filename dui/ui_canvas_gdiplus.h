// The GDI+ backend's own entries, for the Windows window host, which draws into the pixels of a
// DIB section that it hands to the system.
#pragma once

#include <cstdint>
#include <memory>

#include "dui/ui_canvas.h"

namespace DuiLib {

// GDI+ for this process, started by the first caller; false when it cannot start.
bool start_gdiplus();
// An image over pixels that the caller keeps (a top-down 32-bit DIB section: rows of size.cx
// premultiplied 0xAARRGGBB, no padding), which must outlive it. nullptr when GDI+ refuses them.
std::unique_ptr<Image> wrap_pixels(uint32_t* pixels, SIZE size);

}  // namespace DuiLib
