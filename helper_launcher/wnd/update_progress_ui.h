// The progress bar of the update page: a 50 ms timer turns the worker's byte counts into the bar
// value and the percentage label; the title label tells which kind of update runs.
#pragma once

#include "dui/ui_progress.h"
#include "helper_launcher/wnd/progress_counts.h"

class UpdateProgressUI : public DuiLib::CProgressUI {
 public:
  static constexpr DuiLib::UINT kTimerId = 1001;

  ~UpdateProgressUI() override;
  DuiLib::CDuiString GetClass() const override;
  void* GetInterface(DuiLib::LPCTSTR pstrName) override;
  void DoEvent(DuiLib::TEventUI& event) override;

  // Finds "update_title" and "percent_text" and sets the title by the update type.
  void Bind(int update_type);
  // Any thread.
  void SetProgress(int64_t total, int64_t done) { counts_.Store(total, done); }
  void StartProgress();
  void FinishProgress();
  void ResetProgress();

 private:
  ProgressCounts counts_;
  DuiLib::CControlUI* title_label_ = nullptr;
  DuiLib::CControlUI* percent_label_ = nullptr;
};
