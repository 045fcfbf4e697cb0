// A mutex named after the file's full path. Windows will not rename a file over one that another
// handle holds open, so a lock on the file itself (LockFileEx) would stop the replacing write it
// is meant to protect; a named mutex leaves the file alone and nothing behind on disk. It is
// global, so that programs of the installation in other sessions (a service) take the same one.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "host/profile_lock.h"
#include "host/text.h"

namespace host::profile {
namespace {

// FNV-1a over the folded full path: one name for every spelling of the same file.
std::wstring mutex_name(const std::wstring& file) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      GetFullPathNameW(file.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = GetFullPathNameW(file.c_str(), length, full.data(), nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  if (full.empty()) return {};
  uint64_t hash = 0xCBF29CE484222325ull;
  for (wchar_t c : fold_case(full)) {
    hash = (hash ^ static_cast<uint16_t>(c)) * 0x100000001B3ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\kx-profile-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

ProfileLock::ProfileLock(const std::wstring& file) {
  const std::wstring name = mutex_name(file);
  if (name.empty()) return;
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return;
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  // An owner that died while holding it left the file as it was: a replace is atomic.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
}

ProfileLock::~ProfileLock() {
  if (handle_ == kNone) return;
  const auto mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace host::profile
