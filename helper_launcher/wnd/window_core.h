// The two sides of the updater's window. The launcher core (in the program) and the window (in
// the UI module, loaded only when a window is needed) meet through these interfaces alone, so
// the module needs nothing of the core's code and the common start path never loads the UI's
// libraries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What the core hands the window: the worker's notifications with the byte counts to show. Any
// thread.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void OnProgress(int code, int64_t total, int64_t now) = 0;
};

// What the core asks of its window, on the main thread. (Not UpdateWindow: windows.h declares a
// function of that name.)
class UpdaterWindow : public UpdateView {
 public:
  virtual void SetMode(int launch_mode, int update_type) = 0;
  // Creates the native window with this title, centres and shows it; false when no window can be
  // made (no display).
  virtual bool Open(const std::wstring& title) = 0;
  // Runs the UI loop until the window ends it.
  virtual int RunLoop() = 0;
};

// What the window asks of the core. StartUpdate runs on the UI thread; the launch and report
// operations also on the relaunch thread.
class WindowCore {
 public:
  virtual bool StartUpdate() = 0;
  // The release notes, UTF-8.
  virtual std::string GetUpdateContent() = 0;
  virtual bool LaunchMainExe() = 0;
  virtual bool LaunchSelf() = 0;
  // The error code of the last failed LaunchMainExe or LaunchSelf.
  virtual int LastLaunchError() = 0;
  virtual void ReportError() = 0;
  virtual void ReportScene(int scene, int code) = 0;
  virtual void ReportRelaunched() = 0;
  // The channel skin package when the file exists, else empty.
  virtual std::wstring SkinPackagePath() = 0;
  // One line of the launcher's log.
  virtual void Log(int32_t level, const char* file, const char* function, int line,
                   const std::string& message) = 0;
  // The quit routine: flushes the analytics channel, removes the updater copy and ends the
  // process at once with exit code 0. Never returns.
  virtual void Quit() = 0;

 protected:
  ~WindowCore() = default;
};

// The program's embedded resources (host::find_resource of the program).
using ResourceFinderFn = std::span<const unsigned char> (*)(std::wstring_view type, uint16_t id);

// The UI module's one entry: a new window over the core, reading the skin embedded in the program.
using MakeUpdateWindowFn = UpdaterWindow* (*)(WindowCore* core, ResourceFinderFn resources);
inline constexpr char kMakeUpdateWindowSymbol[] = "kx_make_update_window";
