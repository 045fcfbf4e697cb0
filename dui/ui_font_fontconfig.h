// Which installed font draws the text of a layout font (the cairo backend's, through fontconfig).
// Layouts name Windows families ("微软雅黑", "Microsoft Yahei") that this host rarely has; the
// choice goes by what covers Chinese text, so that mixed Chinese and Latin text keeps one face,
// and a machine without any such font is known.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

#include "dui/ui_base.h"

namespace DuiLib {

struct FontChoice {
  std::string family;  // the family to ask the text engine for
  bool covers_chinese = false;
};

// The installed family closest to `family` among those that cover Chinese text; when none does,
// `family` itself ("sans-serif" for none), which the text engine then matches as it can.
FontChoice choose_font(FcConfig* config, const std::string& family);
// choose_font with the process's font configuration, decided once for each family.
const std::string& installed_family(const CDuiString& family);

}  // namespace DuiLib
