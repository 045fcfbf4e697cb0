// The launcher core as its window (or the window-less update) sees it.
#pragma once

#include <atomic>

#include "helper_launcher/wnd/window_core.h"

class CoreWrapper;

class ShellWindowCore : public WindowCore {
 public:
  explicit ShellWindowCore(CoreWrapper& core) : core_(core) {}

  bool StartUpdate() override;
  std::string GetUpdateContent() override;
  bool LaunchMainExe() override;
  bool LaunchSelf() override;
  int LastLaunchError() override { return last_launch_error_; }
  void ReportError() override;
  void ReportScene(int scene, int code) override;
  void ReportRelaunched() override;
  std::wstring SkinPackagePath() override;
  void Log(int32_t level, const char* file, const char* function, int line,
           const std::string& message) override;
  [[noreturn]] void Quit() override;

 private:
  // Records the error code of a failed start of the program.
  bool Launched(bool ok, const wchar_t* program);

  CoreWrapper& core_;
  std::atomic<int> last_launch_error_{0};
};
