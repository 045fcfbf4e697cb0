#include "helper_launcher/helper_launcher.h"

#include <json/json.h>

#include "host/fs.h"
#include "host/path.h"
#include "kx_build_settings.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

std::shared_ptr<CoreWrapper> g_core;

std::string CoreWrapper::EngineSettings() const {
  Json::Value settings(Json::objectValue);
  settings["version"] = kProtocolVersion;
  settings["product_id"] = 3;
  settings["channel_id"] = 3;
  settings["app_id"] = kx_build::kAppId2;
  settings["base_channel"] = "TavrinOwe";
  settings["busi_type"] = kx_build::kBusiType2;
  settings["product_type"] = "2";
  settings["third_party_path"] = oh::wide_to_utf8(oh::get_exe_dir());
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  return Json::writeString(writer, settings);
}

bool CoreWrapper::Prepare() {
  const std::wstring exe_dir = oh::get_exe_dir();
  const std::string settings = EngineSettings();
  launcher_version_ = oh::get_product_version(host::join(exe_dir, L"launcher.exe"));
  skin_name_ = L"tvad";
  Init(settings);
  ParseCmd();
  WriteChannelVersion();
  const std::wstring res = host::join(exe_dir, L"res");
  host::create_directories(res);
  skin_zip_path_ = host::join(res, L"skinex.zip");
  return true;
}

bool CoreWrapper::Run(void* /*instance*/) {
  if (launch_mode_ == 0) {
    // Nothing to update until the engine's update check is wired in.
    host::delete_file(updater_path_);
    if (LaunchMainExe()) return false;
    launch_mode_ = 3;
  }
  KX_LOG(LOG_LEVEL_INFO, "SetUIMode[launch_mode=%d][update_type=%d]", launch_mode_, update_type_);
  // The window is not part of this build yet: the run ends here.
  KX_LOG(LOG_LEVEL_INFO, "no window in this build; ending");
  return false;
}
