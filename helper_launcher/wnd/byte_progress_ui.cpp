/*
 * Drives a progress bar from byte counts. SetProgress only stores the counts; the timer event
 * reads them and updates the bar and label, so the controls are touched on the UI thread alone.
 */
#include "helper_launcher/wnd/byte_progress_ui.h"

#include "dui/ui_paint_manager.h"

using namespace DuiLib;

namespace {

constexpr UINT kTimerPeriodMs = 50;

}  // namespace

ByteProgressUI::~ByteProgressUI() {
  if (manager_ != nullptr) manager_->KillTimer(this);
}

// Counts left from an earlier attempt are dropped before the timer can show them.
void ByteProgressUI::StartProgress() {
  counts_.Clear();
  SetValue(0);
  if (manager_ != nullptr) manager_->SetTimer(this, timer_id_, kTimerPeriodMs);
}

// Shows completion directly instead of waiting for a tick, since the timer has just been stopped.
void ByteProgressUI::FinishProgress() {
  counts_.Clear();
  if (manager_ != nullptr) manager_->KillTimer(this);
  ShowComplete();
}

void ByteProgressUI::ResetProgress() {
  if (manager_ != nullptr) manager_->KillTimer(this);
  counts_.Clear();
  SetValue(0);
}

void ByteProgressUI::ShowComplete() {
  SetValue(100);
  if (percent_label_ != nullptr) percent_label_->SetText(CompleteText());
}

void ByteProgressUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == timer_id_) {
    float percent = 0;
    switch (counts_.Read(percent)) {
      case ProgressCounts::State::kComplete:
        ShowComplete();
        break;
      case ProgressCounts::State::kRunning: {
        const float shown = Shown(percent);
        // The bar takes whole numbers and the label keeps the fraction: 45.7 gives a bar value of
        // 45, while RunningText receives 45.7.
        SetValue(static_cast<int>(shown));
        if (percent_label_ != nullptr) percent_label_->SetText(RunningText(shown).c_str());
        break;
      }
      // Without usable counts the bar and label keep what they last showed.
      case ProgressCounts::State::kUnknown:
        break;
    }
  }
  CProgressUI::DoEvent(event);
}
