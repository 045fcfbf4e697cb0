/*
 * Gives the update page's progress bar its class name, its two labels and the text shown while a
 * download runs.
 */
#include "helper_launcher/wnd/update_progress_ui.h"

#include <cwchar>

#include "dui/ui_paint_manager.h"

using namespace DuiLib;

CDuiString UpdateProgressUI::GetClass() const {
  return L"UpdateProgressUI";
}

void* UpdateProgressUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"UpdateProgress") return this;
  return CProgressUI::GetInterface(pstrName);
}

void UpdateProgressUI::Bind(int update_type) {
  if (manager_ == nullptr) return;
  title_label_ = manager_->FindControl(L"update_title");
  percent_label_ = manager_->FindControl(L"percent_text");
  if (title_label_ != nullptr)
    title_label_->SetText(update_type == 1 ? L"发现新版本，请耐心等待更新…"
                                           : L"升级中，请耐心等待…");
}

std::wstring UpdateProgressUI::RunningText(float shown) const {
  wchar_t text[64];
  // One decimal is rounded, so 99.96 already reads 100.0 before the count is complete; the doubled
  // percent sign prints one.
  std::swprintf(text, 64, L"正在更新中...%.1f%%", shown);
  return text;
}
