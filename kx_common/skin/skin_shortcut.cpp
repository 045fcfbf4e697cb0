// The public desktop shortcut under the channel's name.
#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
#include "host/text.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"
#include "kx_common/skin/skin_names.h"
#include "kx_common/skin_manager.h"

namespace oh = kx_common::other_helper;

namespace {

constexpr int kShowNormal = 1;

// The shortcut file of a name on a desktop; "" when either is unusable, so nothing outside the
// desktop folder is ever named.
std::wstring link_path(const std::wstring& desktop, const std::wstring& name) {
  if (desktop.empty() || !kx_common::skin::is_plain_file_name(name)) return {};
  return host::join(desktop, name + L".lnk");
}

}  // namespace

bool SkinManager::UpdateShortcut() {
  if (!ready_) return false;
  if (product_type_ == "1") return true;
  const std::wstring user_desktop = oh::get_desktop_dir();
  const std::wstring public_desktop = oh::get_common_desktop_dir();
  std::wstring name = shortcut_name_.empty() ? display_name_ : shortcut_name_;
  // The channel's name becomes a file name: one that is not a plain name, or that the desktop
  // refuses (too long, for one), gives way to the display name.
  if (!kx_common::skin::is_plain_file_name(name)) {
    KX_LOG(LOG_LEVEL_ERROR, "shortcut name refused[%s], using the display name",
           log_excerpt(oh::wide_to_utf8(name)).c_str());
    name = display_name_;
  }
  bool created = CreateLink(public_desktop, name);
  if (!created && name != display_name_ && CreateLink(public_desktop, display_name_)) {
    KX_LOG(LOG_LEVEL_ERROR, "shortcut[%s] not created, using the display name",
           log_excerpt(oh::wide_to_utf8(name)).c_str());
    name = display_name_;
    created = true;
  }
  const std::wstring recorded_link = link_path(public_desktop, recorded_shortcut_name_);
  if (created) {
    // The links the new one supersedes go only once it is there, so the user keeps one.
    const std::wstring user_link = link_path(user_desktop, name);
    if (!host::equal_no_case(user_link, link_path(public_desktop, name))) DeleteIfExists(user_link);
    if (!host::equal_no_case(recorded_shortcut_name_, name)) DeleteIfExists(recorded_link);
  } else if (!recorded_link.empty() && host::path_exists(recorded_link)) {
    // The old link stays, and its record with it, so that a later run can still replace it.
    return false;
  }
  // The record is also the window's title: it follows the channel even without a desktop.
  host::profile::write_string(channel_file_, L"shortcut", L"name", name);
  return created;
}

bool SkinManager::CreateLink(const std::wstring& desktop, const std::wstring& name) {
  const std::wstring link = link_path(desktop, name);
  if (link.empty()) return false;
  logo_path_ = GetLogoPath();
  const bool has_icon = !logo_path_.empty() && host::is_regular_file(logo_path_);
  oh::create_shortcut(host::exe_path().c_str(), desktop.c_str(), name.c_str(), nullptr, nullptr,
                      name.c_str(), 0, kShowNormal, has_icon ? logo_path_.c_str() : nullptr);
  return host::path_exists(link);
}
