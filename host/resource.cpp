#include "host/resource.h"

#include <vector>

#include "host/text.h"

namespace host {
namespace {

struct Resource {
  const wchar_t* type;
  uint16_t id;
  std::span<const unsigned char> bytes;
};

// Function-local, so that registrations from other translation units may run in any order.
std::vector<Resource>& registry() {
  static std::vector<Resource> resources;
  return resources;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const wchar_t* type, uint16_t id,
                                           const unsigned char* data, size_t size) {
  registry().push_back({type, id, {data, size}});
}

std::span<const unsigned char> find_resource(std::wstring_view type, uint16_t id) {
  // Windows upper-cases resource type names, so "myres" finds "MYRES".
  for (const Resource& r : registry()) {
    if (r.id == id && equal_no_case(r.type, type)) return r.bytes;
  }
  return find_module_resource(type, id);
}

}  // namespace host
