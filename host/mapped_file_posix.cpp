#include "host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/mapped_file_state.h"
#include "host/path.h"

namespace host {

namespace {

struct PosixMapping final : MappedFile::State {
  int fd = -1;

  ~PosixMapping() override { End(); }
  bool End() override {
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
  uint64_t PageSize() const override { return static_cast<uint64_t>(sysconf(_SC_PAGESIZE)); }
  void ReleasePages(uint64_t first, uint64_t length) override {
    // Written pages of a shared mapping stay in the page cache, dirty, when they are dropped here.
    madvise(static_cast<char*>(address) + first, static_cast<size_t>(length), MADV_DONTNEED);
  }
};

}  // namespace

bool MappedFile::OpenRead(std::wstring_view path) {
  auto state = std::make_unique<PosixMapping>();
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
  auto state = std::make_unique<PosixMapping>();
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

}  // namespace host
