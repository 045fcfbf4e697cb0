// Writer of Windows Shell Link (.lnk, MS-SHLLINK) files, standing in for IShellLink.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct ShellLink {
  std::wstring target;       // path of the link target
  std::wstring working_dir;  // empty: none
  std::wstring arguments;    // empty: none
  std::wstring icon_path;    // empty: none
  int icon_index = 0;
  std::wstring description;  // empty: none
  uint16_t hot_key = 0;      // low byte virtual key, high byte modifiers; 0: none
  int show_command = 1;      // SW_SHOWNORMAL
};

// Writes the link file, replacing an existing one; false when it cannot be written.
bool write_shell_link(std::wstring_view lnk_path, const ShellLink& link);

}  // namespace host
