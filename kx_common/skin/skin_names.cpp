#include "kx_common/skin/skin_names.h"

#include "host/path.h"
#include "kx_common/other/other.h"

namespace kx_common::skin {

bool is_plain_file_name(std::wstring_view name) {
  // One component, which the relative-name rules keep as it is only when Windows can hold it
  // under that name (no device name such as CON, no trailing dot or blank, no reserved character).
  return !name.empty() && name.find_first_of(L"\\/") == std::wstring_view::npos &&
         host::sanitize_relative(name) == name;
}

bool is_web_url(std::string_view url) {
  const std::string lower = other_helper::to_lower(std::string(url.substr(0, 8)).c_str());
  return lower.starts_with("https://") || lower.starts_with("http://");
}

}  // namespace kx_common::skin
