#include "support/stale_temporary.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/fs.h"
#include "host/text.h"

namespace kx_test {

std::filesystem::path WriteStaleTemporary(const std::filesystem::path& target) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string path = host::wide_to_utf8(host::temporary_path(target.wstring()));
    const bool ok = host::write_file(host::utf8_to_wide(path), "half written") &&
                    write(pipe_fds[1], path.data(), path.size()) == ssize_t(path.size());
    _exit(ok ? 0 : 1);
  }
  close(pipe_fds[1]);
  std::string path;
  char buffer[512];
  for (ssize_t n; child > 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    path.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  return path;
}

}  // namespace kx_test
