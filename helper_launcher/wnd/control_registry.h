// The custom controls of the window's layout, made by tag name while the layout is built.
#pragma once

#include <map>
#include <string>

#include "dui/ui_base.h"

using ControlFactory = DuiLib::CControlUI* (*)();

// The process-wide map from XML tag (exact) to factory; made on first use.
std::map<std::wstring, ControlFactory>& control_registry();
// Adds a tag; false when it is already registered.
bool RegisterControl(const std::wstring& tag, ControlFactory factory);

// The layout builder's callback: a new control for a registered tag, nullptr otherwise.
class CDuiCallback : public DuiLib::IDialogBuilderCallback {
 public:
  DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
};
