// The program's own file, and names on Windows file systems, which compare without case already.
#include <windows.h>

#include "host/path.h"
#include "host/text.h"

namespace host {

std::wstring exe_path() {
  static const std::wstring path = [] {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return std::wstring();
      if (length < buffer.size()) return buffer.substr(0, length);
      buffer.resize(buffer.size() * 2);
    }
  }();
  return path;
}

std::wstring resolve_case(std::wstring_view path) {
  return std::wstring(path);
}

std::string native_path(std::wstring_view path) {
  return wide_to_utf8(path);
}

}  // namespace host
