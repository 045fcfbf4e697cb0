#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "host/kernel_files.h"
#include "host/process.h"
#include "host/text.h"

namespace host {
namespace {

// The kernel's login session of the process; this value when there is none.
constexpr std::string_view kNoSession = "4294967295";

// A Windows mutex without prefix lives in the session of its creator, and a session is one
// user's. Abstract socket names are shared by every user of the network namespace, so the name
// carries the user, and the login session where the kernel records one.
std::string scoped_name(std::wstring_view name) {
  std::string scoped = wide_to_utf8(name);
  if (scoped.empty()) return {};
  scoped += "/uid=" + std::to_string(getuid());
  const std::string session = read_kernel_value("/proc/self/sessionid");
  if (!session.empty() && session != kNoSession) scoped += "/session=" + session;
  return scoped;
}

}  // namespace

NamedMutex::NamedMutex(std::wstring_view name) {
  const std::string bytes = scoped_name(name);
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
    handle_ = fd;
    return;
  }
  already_existed_ = errno == EADDRINUSE;
  close(fd);
}

NamedMutex::~NamedMutex() {
  if (handle_ != -1) close(static_cast<int>(handle_));
}

}  // namespace host
