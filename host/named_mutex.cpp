#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "host/process.h"
#include "host/text.h"

namespace host {

NamedMutex::NamedMutex(std::wstring_view name) {
  const std::string bytes = wide_to_utf8(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Abstract namespace: a leading zero byte; the name lives exactly as long as the socket.
  if (bytes.empty() || bytes.size() + 1 > sizeof address.sun_path) return;
  std::memcpy(address.sun_path + 1, bytes.data(), bytes.size());
  // Close-on-exec, or a program we start would keep the name alive after we end.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bytes.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    socket_ = fd;
    return;
  }
  already_existed_ = errno == EADDRINUSE;
  close(fd);
}

NamedMutex::~NamedMutex() {
  if (socket_ >= 0) close(socket_);
}

}  // namespace host
