// The program's own folder and name, file-name splitting and the desktop folders.
#include "host/desktop.h"
#include "host/path.h"
#include "kx_common/other/other.h"

namespace kx_common::other_helper {

namespace {

// Gives the part after the last separator. A path without any separator gives an empty string, not
// the path itself, and so does a path that ends in one.
template <typename Char>
std::basic_string<Char> file_name_of(const std::basic_string<Char>& path) {
  const size_t separator = host::last_separator(std::basic_string_view<Char>(path));
  if (separator == std::basic_string<Char>::npos) return {};
  return path.substr(separator + 1);
}

}  // namespace

// The program is the only module here, so every handle names it.
std::wstring get_module_dir(ModuleHandle /*module*/) {
  return host::exe_dir();
}

std::wstring get_exe_dir() {
  return host::exe_dir();
}

std::string get_exe_dir_ansi() {
  return wide_to_ansi(host::exe_dir());
}

std::wstring get_exe_name() {
  return host::exe_name();
}

std::string get_exe_name_ansi() {
  return wide_to_ansi(host::exe_name());
}

std::wstring get_file_name(const std::wstring& path) {
  return file_name_of(path);
}

std::string get_file_name(const std::string& path) {
  return file_name_of(path);
}

// Cuts at the first dot, unlike the shortcut code, which cuts a link name at the last: "a.tar.gz"
// gives "a" here. A name that starts with a dot gives an empty title.
std::wstring get_file_title(const std::wstring& path) {
  std::wstring name = file_name_of(path);
  const size_t dot = name.find(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

// Keeps the trailing separator, so a file name can be appended directly; a path without a
// separator gives an empty string.
std::wstring get_parent_path(const std::wstring& path) {
  const size_t separator = host::last_separator(path);
  if (separator == std::wstring::npos) return {};
  return path.substr(0, separator + 1);
}

std::wstring get_desktop_dir() {
  return host::user_desktop_dir();
}

std::wstring get_common_desktop_dir() {
  return host::common_desktop_dir();
}

}  // namespace kx_common::other_helper
