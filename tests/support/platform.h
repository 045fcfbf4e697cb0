// What the suites shared by the Linux and the Windows program need to know of the platform they
// run on: the test programs' file names, this process's id, the host's path separator.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "host/path.h"
#include "host/text.h"

namespace kx_test {

// A program of the build's bin folder, where the test programs are ("kx_test_child.exe" on
// Windows).
inline std::wstring BinProgram(const std::string& name) {
#ifdef _WIN32
  return host::join(host::exe_dir(), host::utf8_to_wide(name + ".exe"));
#else
  return host::utf8_to_wide(KX_BIN_DIR "/" + name);
#endif
}

inline unsigned long CurrentProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// This program's file, as the system names it.
inline std::filesystem::path ThisProgram() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length < MAX_PATH ? length : 0));
#else
  return std::filesystem::canonical("/proc/self/exe");
#endif
}

// A path written with "/" as the host writes it.
inline std::wstring Native(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = host::kPathSeparator;
  }
  return path;
}

}  // namespace kx_test
