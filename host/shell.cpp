#include "host/shell.h"

#include "host/text.h"

namespace host {

bool is_web_address(std::wstring_view url) {
  const auto has_scheme = [url](std::wstring_view scheme) {
    return url.size() > scheme.size() && equal_no_case(url.substr(0, scheme.size()), scheme);
  };
  return has_scheme(L"https://") || has_scheme(L"http://");
}

}  // namespace host
