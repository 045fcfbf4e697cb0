#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

#include "host/shell.h"

namespace host {

bool open_url(std::wstring_view url) {
  if (!is_web_address(url)) return false;
  const std::wstring address(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

bool delete_program_file(std::wstring_view path) {
  // A quote would end the name early and let the rest run as a command of its own.
  if (path.empty() || path.find(L'"') != std::wstring_view::npos) return false;
  wchar_t parameters[MAX_PATH];
  const std::wstring file(path);
  if (std::swprintf(parameters, MAX_PATH, L"/C DEL /F /F \"%ls\" >> NUL", file.c_str()) < 0) {
    return false;
  }
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", L"cmd.exe", parameters, nullptr, SW_HIDE));
  return result > 32;
}

}  // namespace host
