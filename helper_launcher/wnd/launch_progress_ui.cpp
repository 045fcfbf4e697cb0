/*
 * Gives the shared progress bar the launching page's label, wording and head start of ten points.
 */
#include "helper_launcher/wnd/launch_progress_ui.h"

#include <cwchar>

#include "dui/ui_paint_manager.h"

using namespace DuiLib;

CDuiString LaunchProgressUI::GetClass() const {
  return L"LaunchProgressUI";
}

void* LaunchProgressUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"LaunchProgress") return this;
  return CProgressUI::GetInterface(pstrName);
}

void LaunchProgressUI::Bind(int /*update_type*/) {
  // A skin without this label leaves the pointer null, and the bar then runs without text.
  if (manager_ != nullptr) percent_label_ = manager_->FindControl(L"launch_percent_text");
}

// 0 shows as 10 and 85 as 95, while 95 would reach 105 and shows as 99.
float LaunchProgressUI::Shown(float percent) const {
  percent += 10.0f;
  return percent > 100.0f ? 99.0f : percent;
}

std::wstring LaunchProgressUI::RunningText(float shown) const {
  wchar_t text[64];
  std::swprintf(text, 64, L"%.1f%%资源加载中...", shown);
  return text;
}
