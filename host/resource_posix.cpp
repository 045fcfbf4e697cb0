/*
 * Ends find_resource's fallback with an empty span for every request.
 */
#include "host/resource.h"

namespace host {

std::span<const unsigned char> find_module_resource(std::wstring_view, uint16_t) {
  return {};
}

}  // namespace host
