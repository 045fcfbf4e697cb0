// The folder is locked rather than the file because the file's inode changes with every atomic
// replace, and a sidecar lock file would be left behind in the installation.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/path.h"
#include "host/profile_lock.h"

namespace host::profile {

ProfileLock::ProfileLock(const std::wstring& file) {
  const std::string native = native_path(file);
  const size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd >= 0 && flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      fd = -1;
    }
  }
  handle_ = fd >= 0 ? fd : kNone;
}

ProfileLock::~ProfileLock() {
  if (handle_ != kNone) close(static_cast<int>(handle_));  // closing releases the lock
}

}  // namespace host::profile
