#include "host/file_copy.h"

#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

constexpr size_t kCopyChunk = size_t{1} << 30;

bool copy_through_buffer(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
}

// Errors of copy_file_range that only say these files cannot be copied that way.
bool copy_unsupported(int error) {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool copy_open_file(int from, int to) {
  // In the kernel the bytes never pass through our memory, and a file system that shares
  // extents (reflink) copies none at all.
  for (;;) {
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Both offsets moved by what was copied, so the plain copy goes on from there.
    return copy_unsupported(errno) && copy_through_buffer(from, to);
  }
}

}  // namespace host
