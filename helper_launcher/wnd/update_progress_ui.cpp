#include "helper_launcher/wnd/update_progress_ui.h"

#include <cwchar>

#include "dui/ui_paint_manager.h"

using namespace DuiLib;

UpdateProgressUI::~UpdateProgressUI() {
  if (manager_ != nullptr) manager_->KillTimer(this);
}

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

void UpdateProgressUI::StartProgress() {
  counts_.Clear();
  SetValue(0);
  if (manager_ != nullptr) manager_->SetTimer(this, kTimerId, 50);
}

void UpdateProgressUI::FinishProgress() {
  counts_.Clear();
  if (manager_ != nullptr) manager_->KillTimer(this);
  SetValue(100);
  if (percent_label_ != nullptr) percent_label_->SetText(L"正在更新中...100%");
}

void UpdateProgressUI::ResetProgress() {
  if (manager_ != nullptr) manager_->KillTimer(this);
  counts_.Clear();
  SetValue(0);
}

void UpdateProgressUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
    float percent = 0;
    switch (counts_.Read(percent)) {
      case ProgressCounts::State::kComplete:
        SetValue(100);
        if (percent_label_ != nullptr) percent_label_->SetText(L"正在更新中...100%");
        break;
      case ProgressCounts::State::kRunning:
        SetValue(static_cast<int>(percent));
        if (percent_label_ != nullptr) {
          wchar_t text[64];
          std::swprintf(text, 64, L"正在更新中...%.1f%%", percent);
          percent_label_->SetText(text);
        }
        break;
      case ProgressCounts::State::kUnknown:
        break;
    }
  }
  CProgressUI::DoEvent(event);
}
