// The public desktop shortcut under the channel's name.
#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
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
  // The channel's name becomes a file name; one that is not a plain name is the display name's.
  std::wstring name = shortcut_name_;
  if (!kx_common::skin::is_plain_file_name(name)) name = display_name_;
  const std::wstring public_link = link_path(public_desktop, name);
  if (public_link.empty()) return false;

  DeleteIfExists(link_path(user_desktop, name));
  DeleteIfExists(public_link);
  DeleteIfExists(link_path(public_desktop, recorded_shortcut_name_));

  if (!host::path_exists(public_link)) {
    logo_path_ = GetLogoPath();
    const bool has_icon = !logo_path_.empty() && host::is_regular_file(logo_path_);
    oh::create_shortcut(host::exe_path().c_str(), public_desktop.c_str(), name.c_str(), nullptr,
                        nullptr, name.c_str(), 0, kShowNormal,
                        has_icon ? logo_path_.c_str() : nullptr);
  }
  host::profile::write_string(channel_file_, L"shortcut", L"name", name);
  return true;
}
