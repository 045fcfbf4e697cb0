#include <string>
#include <vector>

#include "helper_launcher/helper_launcher.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
#include "host/text.h"
#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

// Files staged by the main client in update/hot_update/ replace the installation's files when
// their [hot_update] record matches their MD5. A staged file is removed once tried, installed
// or not; a mismatching one stays for the next start.
void CoreWrapper::ApplyHotUpdate() {
  const std::wstring exe_dir = oh::get_exe_dir();
  const std::wstring staging = host::join(exe_dir, L"update\\hot_update");
  if (!host::is_directory(staging)) return;
  std::vector<std::wstring> files;
  oh::list_files(staging, files, true, nullptr, true);
  for (const std::wstring& staged : files) {
    std::wstring record = host::profile::read_string(config_path_, L"hot_update",
                                                     oh::get_file_name(staged), L"", 1024);
    std::wstring md5 = oh::get_file_md5_upper(staged);
    if (md5.empty() || !host::equal_no_case(record, md5)) continue;
    // Names on disk decide the target: one that would leave the installation stays put.
    if (staged.size() <= staging.size() + 1) continue;
    std::wstring relative =
        host::sanitize_relative(std::wstring_view(staged).substr(staging.size() + 1));
    if (relative.empty()) continue;
    host::copy_file_replace(staged, host::join(exe_dir, relative));
    host::delete_file(staged);
  }
}
