/*
 * Brings the shortcut and the client's icon and logo in line with the channel. The skin manager
 * handles the shortcut first; then SetClientSkin rebuilds the two image files under resources from
 * the channel's icon and the skin package.
 */
#include <string>

#include "helper_launcher/helper_launcher.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"
#include "host/text.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"
#include "kx_common/other/zip_entries.h"
#include "kx_common/skin_manager.h"

namespace oh = kx_common::other_helper;

void CoreWrapper::ApplyChannelBranding() {
  // The updater copy leaves branding to the launcher that it hands over to.
  std::wstring self = host::exe_path();
  // At most 259 UTF-16 units of the running program's path are compared, so a longer updater_path_
  // would not match.
  if (host::equal_no_case(host::utf16_prefix(self, 259), updater_path_)) return;
  SkinManager skin;
  skin.Init(SkinSettings(), L"塔文助手");
  skin.LoadSkin();
  skin.UpdateShortcut();
  SetClientSkin();
}

void CoreWrapper::SetClientSkin() {
  const std::wstring exe_dir = oh::get_exe_dir();
  const std::wstring client_icon = host::join(exe_dir, L"resources\\TavrinAide.ico");
  const std::wstring channel_logo = host::join(exe_dir, L"res\\logo.ico");
  // Deleted first, so that a failed copy leaves no icon of an earlier channel.
  host::delete_file(client_icon);
  if (host::is_regular_file(channel_logo)) {
    host::copy_file_replace(channel_logo, client_icon);
  } else {
    oh::save_resource_to_file(131, L"MYRES", client_icon);
  }
  // The old logo goes even when there is no skin package; that case is not an error and is not
  // logged.
  host::delete_file(host::join(exe_dir, L"resources\\logo.png"));
  if (host::is_regular_file(skin_zip_path_) &&
      !oh::extract_zip_entries(skin_zip_path_, L"logo.png", host::join(exe_dir, L"resources"))) {
    KX_LOG(LOG_LEVEL_ERROR, "unzip client logo error");
  }
}
