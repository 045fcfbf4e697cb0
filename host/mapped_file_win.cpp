#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/mapped_file.h"

namespace host {

struct MappedFile::State {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE mapping = nullptr;
  void* address = nullptr;
  uint64_t size = 0;
  bool writable = false;

  ~State() { End(); }
  bool End() {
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
};

MappedFile::MappedFile() = default;
MappedFile::~MappedFile() = default;

bool MappedFile::OpenRead(std::wstring_view path) {
  auto state = std::make_unique<State>();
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
  auto state = std::make_unique<State>();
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

const unsigned char* MappedFile::data() const {
  return state_ ? static_cast<const unsigned char*>(state_->address) : nullptr;
}

unsigned char* MappedFile::mutable_data() {
  return state_ && state_->writable ? static_cast<unsigned char*>(state_->address) : nullptr;
}

uint64_t MappedFile::size() const {
  return state_ ? state_->size : 0;
}

void MappedFile::Release(uint64_t offset, uint64_t size) {
  if (!state_ || state_->address == nullptr || offset >= state_->size) return;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uint64_t page = info.dwPageSize;
  const uint64_t first = offset / page * page;
  const uint64_t end = std::min(state_->size, offset + std::min(size, state_->size - offset));
  // Unlocking pages that are not locked takes them out of the working set; written pages of a
  // file's view go to the modified list and reach the file from there.
  VirtualUnlock(static_cast<char*>(state_->address) + first, static_cast<SIZE_T>(end - first));
}

bool MappedFile::Close() {
  if (!state_) return true;
  const bool closed = state_->End();
  state_.reset();
  return closed;
}

}  // namespace host
