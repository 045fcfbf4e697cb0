#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "helper_launcher/helper_launcher.h"
#include "host/path.h"
#include "host/process.h"
#include "host/profile.h"
#include "kx_build_settings.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

void CoreWrapper::ParseCmd() {
  std::vector<std::wstring> args = host::split_command_line(host::program_command_line());
  KX_LOG(LOG_LEVEL_INFO, "argc = %d", static_cast<int>(args.size()));
  if (args.empty()) {
    launch_mode_ = 0;
    return;
  }

  if (args.size() == 2 && args[1].find(L"--token") != std::wstring::npos && args[1].size() > 8) {
    std::wstring token = args[1].substr(8);
    // The token is a credential of the user: only that one arrived is logged.
    KX_LOG(LOG_LEVEL_INFO, "token: %s", "***");
    host::profile::write_string(host::join(oh::get_exe_dir(), L"Config\\Config.ini"), L"third",
                                L"mvtoken", token);
    launch_mode_ = 0;
    token_mode_ = true;
    return;
  }

  std::string cmd = oh::wide_to_ansi(args[0]);
  KX_LOG(LOG_LEVEL_INFO, "cmd = %s", cmd.c_str());
  std::string decoded = oh::decrypt_text(cmd, kx_build::kCmdLineKey);
  KX_LOG(LOG_LEVEL_INFO, "cmd = %s", decoded.c_str());

  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(decoded.data(), decoded.data() + decoded.size(), &root, &errors) ||
      !root.isObject()) {
    launch_mode_ = 0;
    return;
  }
  auto text = [&root](const char* key) {
    return root[key].isString() ? root[key].asString() : std::string();
  };
  xml_url_ = text("xml_url");
  update_content_ = text("update_content");
  launch_mode_ = 1;
  update_type_ = root["update_type"].isInt() ? root["update_type"].asInt() : 0;
}

std::wstring CoreWrapper::GetRenameLaunchCmd() {
  Json::Value root(Json::objectValue);
  root["xml_url"] = xml_url_;
  root["update_content"] = update_content_;
  root["is_gray_update"] = is_gray_update_;
  root["update_type"] = update_type_;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  std::string json = Json::writeString(writer, root) + "\n";
  return oh::ansi_to_wide(oh::encrypt_text(json, kx_build::kCmdLineKey));
}
