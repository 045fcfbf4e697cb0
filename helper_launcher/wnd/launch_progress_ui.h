// The small progress bar of the launching page: it starts at 10 % once the size is known and
// holds at 99 % until the download completes.
#pragma once

#include "dui/ui_progress.h"
#include "helper_launcher/wnd/progress_counts.h"

class LaunchProgressUI : public DuiLib::CProgressUI {
 public:
  static constexpr DuiLib::UINT kTimerId = 1002;

  ~LaunchProgressUI() override;
  DuiLib::CDuiString GetClass() const override;
  void* GetInterface(DuiLib::LPCTSTR pstrName) override;
  void DoEvent(DuiLib::TEventUI& event) override;

  // Finds "launch_percent_text"; the update type does not matter here.
  void Bind(int update_type);
  // Any thread.
  void SetProgress(int64_t total, int64_t done) { counts_.Store(total, done); }
  void StartProgress();
  void FinishProgress();
  void ResetProgress();

 private:
  ProgressCounts counts_;
  DuiLib::CControlUI* percent_label_ = nullptr;
};
