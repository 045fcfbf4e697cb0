// The small progress bar of the launching page: it starts at 10 % once the size is known and
// holds at 99 % until the download completes.
#pragma once

#include "helper_launcher/wnd/byte_progress_ui.h"

class LaunchProgressUI : public ByteProgressUI {
 public:
  static constexpr DuiLib::UINT kTimerId = 1002;

  LaunchProgressUI() : ByteProgressUI(kTimerId) {}
  DuiLib::CDuiString GetClass() const override;
  void* GetInterface(DuiLib::LPCTSTR pstrName) override;

  // Finds "launch_percent_text"; the update type does not matter here.
  void Bind(int update_type);

 private:
  float Shown(float percent) const override;
  std::wstring RunningText(float shown) const override;
  const wchar_t* CompleteText() const override { return L"100%资源加载中..."; }
};
