// The updater's window: four pages in one tab layout (update progress, update failed, launch
// failed, launching). It starts the engine's worker, shows its progress and outcome, answers its
// buttons and ends the process through the core's quit routine.
#pragma once

#include <atomic>
#include <string>

#include "dui/UIlib.h"
#include "helper_launcher/wnd/control_registry.h"
#include "helper_launcher/wnd/update_outcome.h"
#include "helper_launcher/wnd/window_core.h"

class FrameImageUI;
class LaunchProgressUI;
class UpdateProgressUI;

class MainWnd : public DuiLib::WindowImplBase, public UpdaterWindow {
 public:
  // Messages of the window's own, posted to the UI thread.
  static constexpr DuiLib::UINT WM_UPDATE_FAILED = 6001;
  static constexpr DuiLib::UINT WM_LAUNCH_FAILED = 6002;
  static constexpr DuiLib::UINT WM_UPDATE_STARTED = 6003;
  static constexpr DuiLib::UINT WM_UPDATE_FINISHED = 6004;

  // Pages of "MainTab".
  enum Page { kPageUpdate = 0, kPageUpdateFailed = 1, kPageLaunchFailed = 2, kPageLaunching = 3 };

  explicit MainWnd(WindowCore& core);
  ~MainWnd() override;

  // UpdaterWindow.
  void SetMode(int launch_mode, int update_type) override;
  bool Open(const std::wstring& title) override;
  int RunLoop() override;
  // Worker thread.
  void OnProgress(int code, int64_t total, int64_t done) override;

  // The DPI limit for a primary screen of this size in device pixels.
  static int MaxDpiFor(DuiLib::SIZE screen);
  // The DPI the window uses for a monitor DPI under a limit: one of 96, 120, 144, 168, 192.
  static int ChooseDpi(int monitor_dpi, int max_dpi);
  // Why a built layout cannot serve the window on a work area (device pixels) at a DPI: its size
  // does not fit, or "MainTab" lacks a page or a page a control the window works with. Empty
  // when it serves.
  static std::string SkinFault(DuiLib::CPaintManagerUI& layout, DuiLib::RECT work_area, int dpi);

  // Toolkit overrides.
  DuiLib::LPCTSTR GetWindowClassName() const override { return L"TV_HELPER_WND"; }
  DuiLib::CDuiString GetSkinFile() override { return L"layout/MainWnd.xml"; }
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::CDuiString GetZIPFileName() const override;
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override;
  DuiLib::UINT GetResourceID() const override { return 129; }
  DuiLib::UILIB_RESOURCETYPE GetDefaultResourceType() const override;
  DuiLib::UILIB_RESOURCETYPE GetImageFallbackType() const override;
  bool IsSkinUsable() override;
  void InitWindow() override;
  void OnDisplayLost() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
  DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT msg, DuiLib::WPARAM w, DuiLib::LPARAM l,
                                      DuiLib::BOOL& handled) override;
  DuiLib::LRESULT OnClose(DuiLib::UINT msg, DuiLib::WPARAM w, DuiLib::LPARAM l,
                          DuiLib::BOOL& handled) override;

  void BeginUpdate();
  void RelaunchAfterUpdate();
  // Ends the process (the core's quit routine); never returns.
  void Quit();
  // Width and height in layout pixels.
  void ResizeTo(int width, int height);
  void StopFrameAnimation();
  void InitMaxDpi();
  void ApplyDpi();

 private:
  void Log(int32_t level, const char* function, int line, const std::string& message);
  // The page's progress control back to 0 (and the animation stopped on the launching page).
  void ResetPageProgress();
  // A failure page, in the window's full size.
  void ShowFailurePage(Page page);
  void SelectPage(Page page);
  void OpenWebPageAndQuit(const char* url);

  int max_dpi_ = 0;
  int launch_mode_ = 0;
  int update_type_ = 0;
  CDuiCallback builder_callback_;
  UpdateProgressUI* update_progress_ = nullptr;
  LaunchProgressUI* launch_progress_ = nullptr;
  FrameImageUI* launch_frame_ = nullptr;
  DuiLib::CTabLayoutUI* tabs_ = nullptr;
  DuiLib::CControlUI* content_ = nullptr;

  WindowCore& core_;
  // The skin package chosen when the window was made.
  std::wstring skin_package_;
  // Layout size of the window now (the launching page makes it small).
  DuiLib::SIZE layout_size_{730, 500};
  // The worker has finished this run; a start message that arrives late must not reset the bar.
  bool finished_ = false;
  // The worker's run as its notifications tell, for an end without the window.
  UpdateOutcome outcome_;
  // The fresh launcher's start after a completed run: who makes it, and whether it failed.
  enum Relaunch : int { kRelaunchNone, kRelaunchRunning, kRelaunchFailed };
  std::atomic<int> relaunch_{kRelaunchNone};
};
