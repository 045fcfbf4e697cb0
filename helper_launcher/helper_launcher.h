// The launcher shell's one object: prepares the engine, decides between starting the main client
// and handing over to the updater copy, and starts the client with its command line.
#pragma once

#include <memory>
#include <string>

#include "launcher_core/launcher_core.h"

class CoreWrapper : public LauncherCoreWrapper {
 public:
  static constexpr int kProtocolVersion = 1141;

  bool Prepare();
  bool Run(void* instance);
  int GetLaunchMode() const { return launch_mode_; }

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
  bool CloseMainExe();

 private:
  std::wstring ChannelConfigPath() const;
  std::string EngineSettings() const;

  int launch_mode_ = 0;
  int update_type_ = 0;
  std::wstring launcher_version_;
  bool token_mode_ = false;
  std::wstring skin_zip_path_;
  std::wstring skin_name_;
};

// The process-wide core, set once by the entry before any other thread exists.
extern std::shared_ptr<CoreWrapper> g_core;
