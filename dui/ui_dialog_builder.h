// Builds a control tree from a window layout XML: the window's size, caption area and fonts, the
// default attribute styles, then the controls. Tags it does not know go to the callback; each
// control gets its paint manager before its attributes are applied in document order.
#pragma once

#include <string_view>

#include "dui/ui_base.h"

namespace DuiLib {

class CPaintManagerUI;

class CDialogBuilder {
 public:
  // Reads xml_file from the manager's skin source. nullptr when it is missing, not XML, or holds
  // no control.
  CControlUI* Create(const CDuiString& xml_file, IDialogBuilderCallback* callback,
                     CPaintManagerUI* manager);
  // The same from layout text in memory (UTF-8).
  CControlUI* CreateFromText(std::string_view xml, IDialogBuilderCallback* callback,
                             CPaintManagerUI* manager);
};

}  // namespace DuiLib
