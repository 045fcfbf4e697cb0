/*
 * Prepares the core before main decides how to go on. Prepare gathers the version and channel
 * identity, starts the reporter, hands the engine its settings as JSON, applies staged files and
 * then reads the command line. The engine and the skin manager get separate settings texts, both
 * built from the same build constants. The launch mode is meaningful only after Prepare has
 * returned.
 */
#include "helper_launcher/helper_launcher.h"

#include <json/json.h>

#include "helper_launcher/update_keys.h"
#include "host/fs.h"
#include "host/path.h"
#include "kx_build_settings.h"
#include "kx_common/net/data_reporter.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/device_id.h"
#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

std::shared_ptr<CoreWrapper> g_core;

namespace {

// Settings texts are written with the styled (indented) writer.
std::string StyledJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  return Json::writeString(writer, value);
}

}  // namespace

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
  settings["update_public_keys"] = helper_launcher::built_in_update_keys();
  return StyledJson(settings);
}

std::string CoreWrapper::SkinSettings() const {
  Json::Value settings(Json::objectValue);
  settings["version"] = kProtocolVersion;
  settings["channel_name"] = oh::wide_to_ansi(GetChannelName());
  settings["busi_type"] = kx_build::kBusiType2;
  settings["req_channel"] = 3;
  settings["app_id"] = kx_build::kAppId2;
  settings["product_type"] = "2";
  return StyledJson(settings);
}

bool CoreWrapper::Prepare() {
  const std::wstring exe_dir = oh::get_exe_dir();
  const std::string settings = EngineSettings();
  // Read before ApplyHotUpdate, which may replace launcher.exe: the version kept is that of the
  // file found at the start.
  launcher_version_ = oh::get_product_version(host::join(exe_dir, L"launcher.exe"));
  const std::string channel = oh::wide_to_ansi(GetChannelName());
  const std::string user_id = GetChannelUserId();
  const std::string device_id = oh::get_device_id();
  DataReporter::Instance().Init(ServiceConfig::Instance().DataReportUrl().c_str(), kProtocolVersion,
                                device_id.c_str(), user_id.c_str(), "2", nullptr, channel.c_str(),
                                kx_build::kAppId2);
  skin_name_ = L"tvad";
  Init(settings);
  ApplyHotUpdate();
  ParseCmd();
  // Comes after the hot update, so a channelconfig.cfg replaced by a staged one still receives the
  // version.
  WriteChannelVersion();
  const std::wstring res = host::join(exe_dir, L"res");
  host::create_directories(res);
  // Only the path is set here; SetClientSkin tests whether the package exists before it unpacks
  // the logo.
  skin_zip_path_ = host::join(res, L"skinex.zip");
  return true;
}
