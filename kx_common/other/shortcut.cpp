// Desktop shortcuts as Shell Link files.
#include "host/path.h"
#include "host/shell_link.h"
#include "kx_common/other/other.h"

namespace kx_common::other_helper {

namespace {

// The target's folder, where the program expects to run when the caller names none; a bare
// target name has no folder, and the link then gets none.
std::wstring default_working_dir(const std::wstring& target) {
  const size_t separator = host::last_separator(target);
  return separator == std::wstring::npos ? std::wstring() : target.substr(0, separator);
}

// The target's file name without folder and extension (the extension starts at the last dot).
std::wstring default_link_name(const std::wstring& target) {
  const size_t separator = host::last_separator(target);
  std::wstring name = separator == std::wstring::npos ? target : target.substr(separator + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

}  // namespace

bool create_shortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* name,
                     const wchar_t* arguments, const wchar_t* working_dir,
                     const wchar_t* description, uint16_t hot_key, int show_command,
                     const wchar_t* icon_path) {
  if (folder == nullptr || target == nullptr) return false;
  host::ShellLink link;
  link.target = target;
  link.working_dir = working_dir != nullptr ? working_dir : default_working_dir(link.target);
  if (arguments != nullptr) link.arguments = arguments;
  if (icon_path != nullptr) link.icon_path = icon_path;
  link.hot_key = hot_key;
  if (description != nullptr) link.description = description;
  link.show_command = show_command;
  const std::wstring link_name = name != nullptr ? name : default_link_name(link.target);
  return host::write_shell_link(host::join(folder, link_name + L".lnk"), link);
}

}  // namespace kx_common::other_helper
