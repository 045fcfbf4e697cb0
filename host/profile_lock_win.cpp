// LockFileEx on the profile file itself. A writer replaces the file, so a waiter that gets the
// lock may hold it on a file that is no longer the one at the path: it checks, and locks the new
// one instead.
#include <windows.h>

#include "host/profile_lock.h"

namespace host::profile {
namespace {

constexpr int kAttempts = 100;

HANDLE open_shared(const std::wstring& file, DWORD disposition) {
  // Readers, the replacing rename and other lockers all go on while the handle is open.
  return CreateFileW(file.c_str(), GENERIC_READ | DELETE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// Whether the handle is still the file at the path.
bool still_at(const std::wstring& file, HANDLE handle) {
  const HANDLE now = open_shared(file, OPEN_EXISTING);
  if (now == INVALID_HANDLE_VALUE) return false;
  const bool same = same_file(handle, now);
  CloseHandle(now);
  return same;
}

}  // namespace

ProfileLock::ProfileLock(const std::wstring& file) : file_(file) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A missing file is made, empty, so that there is something to lock; it is removed again
    // when nothing was written into its place (the destructor).
    const HANDLE handle = open_shared(file, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) return;
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
      CloseHandle(handle);
      return;
    }
    if (still_at(file, handle)) {
      handle_ = reinterpret_cast<intptr_t>(handle);
      created_ = created;
      return;
    }
    CloseHandle(handle);  // replaced while we waited: lock the new file
  }
}

ProfileLock::~ProfileLock() {
  if (handle_ == kNone) return;
  const auto handle = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER size{};
  if (created_ && GetFileSizeEx(handle, &size) && size.QuadPart == 0 && still_at(file_, handle)) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
  }
  CloseHandle(handle);  // closing releases the lock
}

}  // namespace host::profile
