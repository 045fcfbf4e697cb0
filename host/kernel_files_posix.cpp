/*
 * Reads kernel-provided files and links straight through system calls, reporting failure as false
 * or an empty string.
 */
#include "host/kernel_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace host {

bool read_kernel_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[8192];
  bool ok = true;
  for (;;) {
    // Reads until 0 comes back, because files under /proc commonly report a size of 0. A failure
    // midway leaves the earlier chunks in `bytes`.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

std::string read_kernel_link(const std::string& path) {
  char buffer[4096];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  // readlink cuts long targets silently, so a result filling all 4096 bytes counts as failure;
  // 4095 is the longest accepted.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  std::string target(buffer, static_cast<size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

std::string read_kernel_value(const std::string& path) {
  std::string bytes;
  return read_kernel_file(path, bytes) ? trim_space(bytes) : std::string();
}

}  // namespace host
