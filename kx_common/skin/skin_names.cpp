#include "kx_common/skin/skin_names.h"

#include "kx_common/other/other.h"

namespace kx_common::skin {

bool is_plain_file_name(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7f ||
        std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) {
      return false;
    }
  }
  return true;
}

bool is_web_url(std::string_view url) {
  const std::string lower = other_helper::to_lower(std::string(url.substr(0, 8)).c_str());
  return lower.starts_with("https://") || lower.starts_with("http://");
}

}  // namespace kx_common::skin
