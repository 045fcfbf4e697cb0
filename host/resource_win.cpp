// Resources of the program's own module, compiled in from a resource script.
#include <windows.h>

#include <string>

#include "host/resource.h"

namespace host {

std::span<const unsigned char> find_module_resource(std::wstring_view type, uint16_t id) {
  const std::wstring type_name(type);
  const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type_name.c_str());
  if (found == nullptr) return {};
  const DWORD size = SizeofResource(nullptr, found);
  const HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return {};
  // Resources stay mapped with the module, for the life of the process.
  return {static_cast<const unsigned char*>(bytes), size};
}

}  // namespace host
