// Resources compiled into the executable (see kx_add_resources in cmake/Resources.cmake), found
// by resource type and 16-bit id like FindResource/LoadResource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace host {

// The bytes of a resource of this executable, registered or in the program's file; an empty span
// when there is none.
std::span<const unsigned char> find_resource(std::wstring_view type, uint16_t id);

// A resource in the program's file: its resource section on Windows (compiled from a resource
// script); Linux programs carry theirs as registered tables only.
std::span<const unsigned char> find_module_resource(std::wstring_view type, uint16_t id);

// Generated resource tables (and tests) register themselves through a static object of this
// type.
struct ResourceRegistration {
  ResourceRegistration(const wchar_t* type, uint16_t id, const unsigned char* data, size_t size);
};

}  // namespace host
