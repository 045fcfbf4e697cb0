// What the update bar and the launching bar share: a 50 ms timer on the UI thread turns the byte
// counts that any thread hands over into the bar value and the percentage label.
#pragma once

#include <cstdint>
#include <string>

#include "dui/ui_progress.h"
#include "helper_launcher/wnd/progress_counts.h"

class ByteProgressUI : public DuiLib::CProgressUI {
 public:
  ~ByteProgressUI() override;
  void DoEvent(DuiLib::TEventUI& event) override;

  // Any thread.
  void SetProgress(int64_t total, int64_t done) { counts_.Store(total, done); }
  void StartProgress();
  void FinishProgress();
  void ResetProgress();

 protected:
  explicit ByteProgressUI(DuiLib::UINT timer_id) : timer_id_(timer_id) {}

  // The percentage shown for a running download, and the label texts.
  virtual float Shown(float percent) const { return percent; }
  virtual std::wstring RunningText(float shown) const = 0;
  virtual const wchar_t* CompleteText() const = 0;

  DuiLib::CControlUI* percent_label_ = nullptr;

 private:
  void ShowComplete();

  const DuiLib::UINT timer_id_;
  ProgressCounts counts_;
};
