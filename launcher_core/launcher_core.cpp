/*
 * Loads the installation's settings, derives its paths and controls when the update worker runs.
 * Init comes first, since the install flag, the user record and the digest of the last installed
 * list are read through the configuration path it sets. CheckUpdate and StartUpdate both begin
 * with ResetUpdate, so an earlier worker has ended before the state it shares is cleared and
 * filled again.
 */
#include "launcher_core/launcher_core.h"

#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
#include "host/text.h"
#include "kx_build_settings.h"
#include "kx_common/net/json_text.h"
#include "kx_common/other/other.h"
#include "launcher_core/json_members.h"

namespace oh = kx_common::other_helper;

namespace {

// An MD5 in hexadecimal has 32 digits.
constexpr size_t kDigestUnits = 64;

}  // namespace

using kx_common::net::parse_json;
using launcher_core::int_member;
using launcher_core::string_member;

LauncherCoreWrapper::~LauncherCoreWrapper() {
  // Stopped before ResetUpdate joins the worker, so that the join does not wait for a whole
  // transfer.
  downloader_.Stop();
  ResetUpdate();
}

int LauncherCoreWrapper::Init(const std::string& settings) {
  return InitFor(settings, host::join(oh::get_exe_dir(), oh::get_exe_name()));
}

int LauncherCoreWrapper::InitFor(const std::string& settings, const std::wstring& program_path) {
  Json::Value root;
  if (!parse_json(settings, root) || !root.isObject()) return 0;
  version_ = int_member(root, "version");
  product_id_ = int_member(root, "product_id");
  channel_id_ = int_member(root, "channel_id");
  product_type_ = string_member(root, "product_type");
  app_id_ = string_member(root, "app_id");
  busi_type_ = string_member(root, "busi_type");
  base_channel_ = string_member(root, "base_channel");
  retry_times_ = int_member(root, "retry_times");
  launcher_exe_ = oh::utf8_to_wide(string_member(root, "mvlauncer_exe"));
  third_party_path_ = oh::utf8_to_wide(string_member(root, "third_party_path"));
  SetUpdateKeys(string_member(root, "update_public_keys"));

  install_dir_ = oh::get_parent_path(program_path);
  // A path of one character, such as a bare root, is kept whole.
  if (install_dir_.size() > 1) install_dir_.pop_back();
  // Unlike install_dir_, this path ends with a separator.
  update_dir_ = host::join(install_dir_, L"update") + host::kPathSeparator;
  config_path_ = host::join(install_dir_, L"config\\config.ini");
  updater_path_ = host::join(install_dir_, L"__update__.exe");
  self_path_ = program_path;

  host::create_directories(host::join(install_dir_, L"config"));
  if (!host::path_exists(update_dir_)) host::create_directories(update_dir_);
  if (!third_party_path_.empty() && !host::path_exists(third_party_path_)) {
    host::create_directories(third_party_path_);
  }
  host::delete_file(updater_path_);
  return 1;
}

void LauncherCoreWrapper::SetErrorDesc(int scene, int code, const std::string& desc) {
  // Other scenes leave the earlier description in place. Scene 6 with code 28 and "timeout" gives
  // "scene[6]code[28]desc[timeout]".
  if ((scene >= 5 && scene <= 9) || scene == 1001) {
    error_desc_ = oh::string_format("scene[%d]code[%d]desc[%s]", scene, code, desc.c_str());
  }
}

bool LauncherCoreWrapper::NeedInstall() const {
  // A missing flag reads as 0 and so counts as not installed.
  return host::profile::read_int(config_path_, L"Install", L"flag", 0) == 0;
}

// The stored text is decrypted to JSON whose "userInfo" member is a string holding JSON again,
// hence the two parses. A failure at any step gives an empty token.
std::string LauncherCoreWrapper::GetUserToken() const {
  std::string info =
      oh::wide_to_utf8(host::profile::read_string(config_path_, L"User", L"UserInfo", L"", 10240));
  std::string plain = oh::decrypt_text(info, kx_build::kUserInfoKey);
  if (plain.empty()) return {};
  Json::Value outer;
  Json::Value inner;
  if (!parse_json(plain, outer)) return {};
  if (!parse_json(string_member(outer, "userInfo"), inner)) return {};
  return string_member(inner, "token");
}

int LauncherCoreWrapper::CheckUpdate() {
  ResetUpdate();
  is_gray_update_ = 0;
  // ResetUpdate does not clear this digest, so it is read anew before InitUpdate runs.
  installed_list_ = oh::wide_to_utf8(host::profile::read_string(
      config_path_, L"AutoUpdate", kInstalledListKey, L"", kDigestUnits));
  const int result = InitUpdate();
  // The list installed last left nothing to do: there is no loop to guard against any more.
  if (result == kUpdateNone && !installed_list_.empty()) {
    host::profile::write_string(config_path_, L"AutoUpdate", kInstalledListKey, L"");
    installed_list_.clear();
  }
  return result;
}

bool LauncherCoreWrapper::StartUpdate() {
  ResetUpdate();
  // Runs after ResetUpdate has joined the earlier worker, so no temporary that worker was still
  // writing is removed.
  RemoveStaleTemporaries();
  // The list is built on the calling thread, before the worker exists. When it holds no files to
  // update, no thread is started.
  if (InitUpdateList(xml_url_) != kUpdateFiles) return false;
  // Sent before the thread starts, so the zero progress precedes whatever the worker reports.
  OnUpdateNotify(kNotifyProgress, 0, 0, 0);
  update_thread_ = std::jthread([this](std::stop_token stop) { UpdateThread(stop); });
  return true;
}

// An install that was killed half-way leaves temporaries beside the files it was replacing; the
// next install clears them. Not every launcher start: walking the whole installation costs a few
// milliseconds per thousand files.
void LauncherCoreWrapper::RemoveStaleTemporaries() const {
  host::remove_stale_temporaries(install_dir_);
  // When both settings name one folder, it is walked only once.
  if (HasThirdPartyPath() && !host::equal_no_case(third_party_path_, install_dir_)) {
    host::remove_stale_temporaries(third_party_path_);
  }
}

void LauncherCoreWrapper::WaitUpdateEnd() {
  // A thread cannot join itself, so a call from the worker returns at once.
  if (update_thread_.joinable() && update_thread_.get_id() != std::this_thread::get_id()) {
    update_thread_.join();
  }
}

// Must not be called on the worker's own thread, which it joins.
void LauncherCoreWrapper::ResetUpdate() {
  if (update_thread_.joinable()) {
    update_thread_.request_stop();
    update_thread_.join();
  }
  // Cleared only after the join: earlier, a worker still running could begin another transfer
  // after the destructor's Stop.
  downloader_.ClearStop();
  token_.clear();
  error_desc_.clear();
  last_code_ = -1;
  total_bytes_ = 0;
  done_bytes_ = 0;
  file_list_.clear();
  list_verified_ = false;
  list_digest_.clear();
}

void LauncherCoreWrapper::OnUpdateNotify(int, int64_t, int64_t, int64_t) {}

std::wstring LauncherCoreWrapper::GetRenameLaunchCmd() {
  return {};
}

bool LauncherCoreWrapper::LaunchMainExe() {
  return false;
}
