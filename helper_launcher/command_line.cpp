/*
 * Turns the command line into the launch mode and carries the update's details to the next
 * process. A token start stores the token and stays in mode 0; a readable relaunch text fills the
 * update fields and gives mode 1. GetRenameLaunchCmd builds the text that ParseCmd decodes.
 */
#include <string>
#include <vector>

#include "helper_launcher/helper_launcher.h"
#include "helper_launcher/relaunch_text.h"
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

  // The prefix --token= is 8 characters long: --token=abc has 11 and yields abc, while a bare
  // --token= is not taken as a token start.
  if (args.size() == 2 && args[1].find(L"--token") != std::wstring::npos && args[1].size() > 8) {
    std::wstring token = args[1].substr(8);
    // The token is a credential of the user: only that one arrived is logged.
    KX_LOG(LOG_LEVEL_INFO, "token: %s", "***");
    // GetMainExeCmd reads the token from this entry and then blanks it.
    host::profile::write_string(host::join(oh::get_exe_dir(), L"Config\\Config.ini"), L"third",
                                L"mvtoken", token);
    launch_mode_ = 0;
    token_mode_ = true;
    return;
  }

  // The relaunch text is expected as the first argument, the place where a program path usually
  // stands.
  std::string cmd = oh::wide_to_ansi(args[0]);
  KX_LOG(LOG_LEVEL_INFO, "cmd = %s", log_excerpt(cmd).c_str());
  std::string decoded = oh::decrypt_text(cmd, kx_build::kCmdLineKey);
  KX_LOG(LOG_LEVEL_INFO, "cmd = %s", log_excerpt(decoded).c_str());

  RelaunchText text;
  if (!read_relaunch_json(decoded, text)) {
    launch_mode_ = 0;
    return;
  }
  xml_url_ = text.xml_url;
  update_content_ = text.update_content;
  // Mode 1 lets main skip the single-instance test.
  launch_mode_ = 1;
  update_type_ = text.update_type;
}

std::wstring CoreWrapper::GetRenameLaunchCmd() {
  return encode_relaunch_text({.xml_url = xml_url_,
                               .update_content = update_content_,
                               .is_gray_update = is_gray_update_,
                               .update_type = update_type_});
}
