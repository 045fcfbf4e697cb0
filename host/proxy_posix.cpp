#include "host/proxy.h"

namespace host {

std::optional<std::string> system_proxy(std::string_view) {
  return std::nullopt;  // libcurl reads https_proxy and no_proxy
}

}  // namespace host
