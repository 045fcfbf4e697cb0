/*
 * Leaves a half-written temporary file for a target, tied to a process that has already ended, as
 * a crash in mid-write would. An empty path tells the caller that a step failed.
 */
#include "support/stale_temporary.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>

#include "host/fs.h"
#include "host/process.h"
#include "host/text.h"

namespace kx_test {

#ifdef _WIN32
// Windows has no fork: the name is made as the host makes it, for the id of a process that has
// ended.
std::filesystem::path WriteStaleTemporary(const std::filesystem::path& target) {
  host::ProcessId ended = 0;
  if (!host::start_process(L"", L"cmd.exe /c exit 0", L"", ended)) return {};
  for (int i = 0; i < 500 && host::process_running(ended); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (host::process_running(ended)) return {};
  // For id 1234 and target dir/a.txt this is dir/.kxtmp1234_0.
  const std::filesystem::path path =
      target.parent_path() / (".kxtmp" + std::to_string(ended) + "_0");
  return host::write_file(path.wstring(), "half written") ? path : std::filesystem::path();
}
#else
std::filesystem::path WriteStaleTemporary(const std::filesystem::path& target) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // Made in the child, so that a process id in the name is that of the process about to end.
    const std::string path = host::wide_to_utf8(host::temporary_path(target.wstring()));
    const bool ok = host::write_file(host::utf8_to_wide(path), "half written") &&
                    write(pipe_fds[1], path.data(), path.size()) == ssize_t(path.size());
    // _exit skips the exit handlers and stdio buffers copied from the test program.
    _exit(ok ? 0 : 1);
  }
  // With this copy open the read loop would never reach the end of the pipe.
  close(pipe_fds[1]);
  std::string path;
  char buffer[512];
  for (ssize_t n; child > 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    path.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  // The child must be reaped before returning: until then its id still belongs to a zombie.
  if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  return path;
}
#endif

}  // namespace kx_test
