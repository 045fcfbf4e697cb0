/*
 * Asks the channel service for the branding and keeps its answer in the members that the rest of
 * the class works from. Init comes first, as LoadSkin does nothing until it has succeeded.
 * LoadSkin then fetches the answer, Parse stores its addresses, digests and names, and the two
 * download methods read them from there. An answer that names no package at all also removes what
 * earlier ones left on disk, except when it is malformed.
 */
#include "kx_common/skin_manager.h"

#include <json/json.h>

#include <exception>
#include <utility>

#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/body_limits.h"
#include "kx_common/net/http_client.h"
#include "kx_common/net/json_text.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "kx_common/skin/channel_answer.h"

namespace oh = kx_common::other_helper;

namespace {

// The answer is read by helpers, but its log lines belong to ParseData.
constexpr char kParseFunction[] = "SkinManager::ParseData";

}  // namespace

// Delegates, so that the three paths are built in one place.
SkinManager::SkinManager() : SkinManager(oh::get_exe_dir()) {}

// The files are fixed below the program folder, so they are known even before Init: an empty path
// must never reach a delete.
SkinManager::SkinManager(const std::wstring& program_dir)
    : channel_file_(host::join(program_dir, L"resources\\channelconfig.cfg")),
      resource_dir_(host::join(program_dir, L"res")),
      config_file_(host::join(program_dir, L"config\\config.ini")) {}

void SkinManager::Init(const std::string& settings, const std::wstring& display_name) {
  namespace net = kx_common::net;
  Json::Value root;
  // Returns before any member is touched, so a bad text leaves the manager as it was, ready_
  // included.
  if (!net::parse_json(settings, root) || !root.isObject()) return;
  product_type_ = net::json_string(root, "product_type");
  app_id_ = net::json_string(root, "app_id");
  channel_name_ = net::json_string(root, "channel_name");
  busi_type_ = net::json_string(root, "busi_type");
  req_channel_ = net::json_int(root, "req_channel");
  version_ = net::json_int(root, "version");

  display_name_ = display_name;
  if (!host::is_directory(resource_dir_)) host::create_directories(resource_dir_);
  // A starting value: ExtractLogo and CreateLink replace it with the path of the recorded copy.
  logo_path_ = ResourcePath(L"logo.ico");
  // Without a record the display name stands in, so on a first run both names are equal.
  recorded_shortcut_name_ =
      host::profile::read_string(channel_file_, L"shortcut", L"name", display_name_, kNameUnits);
  ready_ = true;
}

bool SkinManager::LoadSkin() {
  if (!ready_) return false;
  try {
    const std::string url = oh::string_format(
        "%s?packageName=%s", ServiceConfig::Instance().ChannelPackageConfUrl().c_str(),
        channel_name_.c_str());
    // All headers travel as one text with CRLF between them; version 12 adds the line
    // "version:12".
    const std::string headers = oh::string_format(
        "%s\r\nversion:%d", ServiceConfig::Instance().BuildSignedHeaders(product_type_).c_str(),
        version_);
    std::string body;
    kx_common::net::fetch_with_headers(url.c_str(), headers, body, kTimeoutSeconds, false,
                                       kx_common::net::kMaxAnswerBytes);
    KX_LOG(LOG_LEVEL_INFO, "LoadSkin recv[%s][%s]", headers.c_str(), log_excerpt(body).c_str());
    // An empty body, as after a failed request, skips Parse: stored answer and files stay as they
    // are, and the run counts as successful.
    if (body.empty()) return true;
    const ParseResult result = Parse(body);
    if (result == ParseResult::kServed) {
      // The results of both downloads are dropped. A package that failed is tried again by a later
      // LoadSkin whose answer still names it.
      DownloadUpdateSkin();
      DownloadInstallSkin();
    }
    return result != ParseResult::kMalformed;
  } catch (const std::exception&) {
    return false;
  }
}

bool SkinManager::ParseData(const std::string& body) {
  return Parse(body) == ParseResult::kServed;
}

SkinManager::ParseResult SkinManager::Parse(const std::string& body) {
  namespace skin = kx_common::skin;
  // Every answer replaces what an earlier one said: no address survives an unsuccessful parse.
  skin::ChannelAnswer answer;
  // The members below are overwritten for every kind, which is right because answer stays empty
  // unless it was served.
  const skin::AnswerKind kind = skin::read_channel_answer(body, answer);
  update_url_ = std::move(answer.update_url);
  update_md5_ = std::move(answer.update_md5);
  install_url_ = std::move(answer.install_url);
  install_md5_ = std::move(answer.install_md5);
  shortcut_name_ = std::move(answer.shortcut_name);
  tray_name_ = std::move(answer.tray_name);
  // Such an answer changes nothing on disk.
  if (kind == skin::AnswerKind::kMalformed) return ParseResult::kMalformed;
  // kNoData matches neither branch: it is not logged and ends as kRefused.
  if (kind == skin::AnswerKind::kNotJson) {
    KX_LOG_AT(LOG_LEVEL_ERROR, kParseFunction, __LINE__, "parse data failed");
  } else if (kind == skin::AnswerKind::kNotServed) {
    KX_LOG_AT(LOG_LEVEL_ERROR, kParseFunction, __LINE__, "ret failed");
  }
  // This also holds for a body that is not JSON, since both addresses were just emptied. One
  // address is enough to keep both packages and the logo.
  if (update_url_.empty() && install_url_.empty()) {
    DeleteSkinPackages();
    DeleteLogo();
  }
  return kind == skin::AnswerKind::kServed ? ParseResult::kServed : ParseResult::kRefused;
}
