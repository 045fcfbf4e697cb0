#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/mapped_file.h"
#include "host/mapped_file_state.h"

namespace host {

namespace {

struct Win32Mapping final : MappedFile::State {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE mapping = nullptr;

  ~Win32Mapping() override { End(); }
  bool End() override {
    if (address != nullptr) UnmapViewOfFile(address);
    address = nullptr;
    if (mapping != nullptr) CloseHandle(mapping);
    mapping = nullptr;
    const bool closed = file == INVALID_HANDLE_VALUE || CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return closed;
  }
  bool Open(std::wstring_view path, DWORD access, DWORD disposition) {
    const std::wstring name(path);
    if (name.empty()) return false;
    // Shared as the other file calls share, so a mapped file does not lock out their readers.
    file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
  }
  // A mapping of no bytes cannot be made: an empty file stays unmapped.
  bool Map() {
    if (size == 0) return true;
    if (size > SIZE_MAX) return false;
    mapping = CreateFileMappingW(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                 static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
    if (mapping == nullptr) return false;
    address = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                            static_cast<SIZE_T>(size));
    return address != nullptr;
  }
  uint64_t PageSize() const override {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
  }
  void ReleasePages(uint64_t first, uint64_t length) override {
    // Unlocking pages that are not locked takes them out of the working set; written pages of a
    // file's view go to the modified list and reach the file from there.
    VirtualUnlock(static_cast<char*>(address) + first, static_cast<SIZE_T>(length));
  }
};

}  // namespace

bool MappedFile::OpenRead(std::wstring_view path) {
  auto state = std::make_unique<Win32Mapping>();
  LARGE_INTEGER size;
  if (!state->Open(path, GENERIC_READ, OPEN_EXISTING) ||
      GetFileType(state->file) != FILE_TYPE_DISK || !GetFileSizeEx(state->file, &size)) {
    return false;
  }
  state->size = static_cast<uint64_t>(size.QuadPart);
  if (!state->Map()) return false;
  state_ = std::move(state);
  return true;
}

bool MappedFile::Create(std::wstring_view path, uint64_t size) {
  auto state = std::make_unique<Win32Mapping>();
  state->size = size;
  state->writable = true;
  if (size > static_cast<uint64_t>(INT64_MAX) ||
      !state->Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS)) {
    return false;
  }
  // Room taken now, as the end of the file is set: a write to a mapped page that finds no room on
  // the disk would raise an in-page error instead of failing a call.
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(state->file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(state->file) ||
      !state->Map()) {
    return false;
  }
  state_ = std::move(state);
  return true;
}

}  // namespace host
