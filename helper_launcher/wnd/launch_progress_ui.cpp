#include "helper_launcher/wnd/launch_progress_ui.h"

#include <cwchar>

#include "dui/ui_paint_manager.h"

using namespace DuiLib;

LaunchProgressUI::~LaunchProgressUI() {
  if (manager_ != nullptr) manager_->KillTimer(this);
}

CDuiString LaunchProgressUI::GetClass() const {
  return L"LaunchProgressUI";
}

void* LaunchProgressUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"LaunchProgress") return this;
  return CProgressUI::GetInterface(pstrName);
}

void LaunchProgressUI::Bind(int update_type) {
  (void)update_type;
  if (manager_ != nullptr) percent_label_ = manager_->FindControl(L"launch_percent_text");
}

void LaunchProgressUI::StartProgress() {
  counts_.Clear();
  SetValue(0);
  if (manager_ != nullptr) manager_->SetTimer(this, kTimerId, 50);
}

void LaunchProgressUI::FinishProgress() {
  counts_.Clear();
  if (manager_ != nullptr) manager_->KillTimer(this);
  SetValue(100);
  if (percent_label_ != nullptr) percent_label_->SetText(L"100%资源加载中...");
}

void LaunchProgressUI::ResetProgress() {
  if (manager_ != nullptr) manager_->KillTimer(this);
  counts_.Clear();
  SetValue(0);
}

void LaunchProgressUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
    float percent = 0;
    switch (counts_.Read(percent)) {
      case ProgressCounts::State::kComplete:
        SetValue(100);
        if (percent_label_ != nullptr) percent_label_->SetText(L"100%资源加载中...");
        break;
      case ProgressCounts::State::kRunning: {
        percent += 10.0f;
        if (percent > 100.0f) percent = 99.0f;
        SetValue(static_cast<int>(percent));
        if (percent_label_ != nullptr) {
          wchar_t text[64];
          std::swprintf(text, 64, L"%.1f%%资源加载中...", percent);
          percent_label_->SetText(text);
        }
        break;
      }
      case ProgressCounts::State::kUnknown:
        break;
    }
  }
  CProgressUI::DoEvent(event);
}
