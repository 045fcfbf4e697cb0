// Whether this machine can show the window's Chinese text at all.
#pragma once

namespace DuiLib {

// False when no installed font covers Chinese text: every Chinese character shows as a box.
bool chinese_text_covered();

}  // namespace DuiLib
