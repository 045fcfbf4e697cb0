// The launcher shell's one object: prepares the engine, decides between starting the main client
// and handing over to the updater copy, and starts the client with its command line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "helper_launcher/wnd/window_core.h"
#include "launcher_core/launcher_core.h"

class CoreWrapper : public LauncherCoreWrapper {
 public:
  // A build setting (KX_PROTOCOL_VERSION).
  static constexpr int kProtocolVersion = KX_PROTOCOL_VERSION;
  static constexpr wchar_t kClientExe[] = L"TavrinAide.exe";

  bool Prepare();
  bool Run(void* instance);
  int GetLaunchMode() const { return launch_mode_; }
  const std::wstring& GetSkinZipPath() const { return skin_zip_path_; }
  void OnUpdateNotify(int code, int64_t total, int64_t now, int64_t speed) override;

  // Analytics reports (helper_launcher/run_flow.cpp).
  void ReportError();
  void ReportScene(int scene, int code);
  void ReportRelaunched();

  // Command line (helper_launcher/command_line.cpp).
  void ParseCmd();
  std::wstring GetRenameLaunchCmd() override;

  // Channel configuration, read again at every call (helper_launcher/channel_config.cpp).
  std::wstring GetChannelName() const;
  std::string GetChannelUserId() const;
  std::wstring GetDisplayName() const;
  void WriteChannelVersion() const;

  // The main client and the single-instance rules (helper_launcher/client_launch.cpp).
  std::wstring GetMainExeCmd();
  bool LaunchMainExe() override;
  bool LaunchSelf();
  bool IsAnotherInstance();
  bool CloseMainExe(
      const kx_common::process_helper::ProcessList& now = kx_common::process_helper::ProcessList());

 protected:
  // Branding and hot updates of a launcher start (helper_launcher/branding.cpp, hot_update.cpp).
  void ApplyChannelBranding();
  void SetClientSkin();
  void ApplyHotUpdate();

  std::shared_ptr<UpdateView> window_;

 private:
  std::wstring ChannelConfigPath() const;
  std::string EngineSettings() const;
  std::string SkinSettings() const;
  // One analytics report with the channel name and launcher version of this installation.
  void Report(int kind, const std::string& text) const;
  // Starts the client; on failure the run goes on to the launch-failed page with scene 1002.
  bool StartClientOrFail();
  // Shows the window and runs its loop; without a display the updater copy updates without one.
  bool RunWindow();

  int launch_mode_ = 0;
  int update_type_ = 0;
  std::wstring launcher_version_;
  bool token_mode_ = false;
  std::wstring skin_zip_path_;
  std::wstring skin_name_;
};

// The process-wide core, set once by the entry before any other thread exists.
extern std::shared_ptr<CoreWrapper> g_core;
