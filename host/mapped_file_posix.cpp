#include "host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/path.h"

namespace host {

struct MappedFile::State {
  int fd = -1;
  void* address = nullptr;
  uint64_t size = 0;
  bool writable = false;

  ~State() { End(); }
  bool End() {
    if (address != nullptr) munmap(address, size);
    address = nullptr;
    const bool closed = fd < 0 || close(fd) == 0;
    fd = -1;
    return closed;
  }
  bool Map() {
    if (size == 0) return true;
    if (size > SIZE_MAX) return false;
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* mapped = mmap(nullptr, static_cast<size_t>(size), protection, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return false;
    address = mapped;
    return true;
  }
};

MappedFile::MappedFile() = default;
MappedFile::~MappedFile() = default;

bool MappedFile::OpenRead(std::wstring_view path) {
  auto state = std::make_unique<State>();
  const std::string native = native_path(path);
  state->fd = native.empty() ? -1 : open(native.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (state->fd < 0 || fstat(state->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  state->size = static_cast<uint64_t>(st.st_size);
  if (!state->Map()) return false;
  state_ = std::move(state);
  return true;
}

bool MappedFile::Create(std::wstring_view path, uint64_t size) {
  auto state = std::make_unique<State>();
  const std::string native = native_path(path);
  state->fd =
      native.empty() ? -1 : open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  state->size = size;
  state->writable = true;
  // Room taken now: a write to a mapped page that finds no room on the disk would end the
  // process instead of failing a call.
  if (state->fd < 0 || size > static_cast<uint64_t>(INT64_MAX) ||
      (size > 0 && posix_fallocate(state->fd, 0, static_cast<off_t>(size)) != 0) || !state->Map()) {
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
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t first = offset / page * page;
  const uint64_t end = std::min(state_->size, offset + std::min(size, state_->size - offset));
  // Written pages of a shared mapping stay in the page cache, dirty, when they are dropped here.
  madvise(static_cast<char*>(state_->address) + first, static_cast<size_t>(end - first),
          MADV_DONTNEED);
}

bool MappedFile::Close() {
  if (!state_) return true;
  const bool closed = state_->End();
  state_.reset();
  return closed;
}

}  // namespace host
