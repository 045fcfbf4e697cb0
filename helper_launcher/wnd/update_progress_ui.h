// The progress bar of the update page: the bar shows the downloaded share of the update, and
// the title label tells which kind of update runs.
#pragma once

#include "helper_launcher/wnd/byte_progress_ui.h"

class UpdateProgressUI : public ByteProgressUI {
 public:
  static constexpr DuiLib::UINT kTimerId = 1001;

  UpdateProgressUI() : ByteProgressUI(kTimerId) {}
  DuiLib::CDuiString GetClass() const override;
  void* GetInterface(DuiLib::LPCTSTR pstrName) override;

  // Finds "update_title" and "percent_text" and sets the title by the update type.
  void Bind(int update_type);

 private:
  std::wstring RunningText(float shown) const override;
  const wchar_t* CompleteText() const override { return L"正在更新中...100%"; }

  DuiLib::CControlUI* title_label_ = nullptr;
};
