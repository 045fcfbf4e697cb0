// Which installed family draws the text of a layout font (the GDI+ backend's). Layouts name
// Windows families ("微软雅黑", "Microsoft Yahei"); GDI+ finds a family by its own names only
// (under Wine not by the names the system's font substitutes give it) and answers "not found" for
// any other: it neither falls back to another family nor, within a family, to another face for a
// character the face lacks.
#pragma once

#include "dui/ui_base.h"

namespace Gdiplus {
class FontFamily;
}

namespace DuiLib {

// The first installed family, by its name or its substitute's, of `family` and then a fixed list of
// Chinese and Windows UI families that covers Chinese text; when none does, the first installed of
// them. nullptr when none of them is installed and the system has no generic sans-serif family
// either. Decided once for each name; the family lives for the process.
const Gdiplus::FontFamily* installed_family(const CDuiString& family);

}  // namespace DuiLib
