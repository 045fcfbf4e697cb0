#include "host/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/temp_dir.h"

namespace {

TEST(SystemTest, ThreadIdIsTheKernelsPerThreadId) {
  // The main thread's id is the process id; any other thread has its own.
  EXPECT_EQ(host::current_thread_id(), static_cast<int64_t>(getpid()));
  int64_t other = 0;
  std::thread([&other] { other = host::current_thread_id(); }).join();
  EXPECT_GT(other, 0);
  EXPECT_NE(other, host::current_thread_id());
}

// What a child process writes to stderr through debug_output, with or without the switch.
std::string debug_output_of(bool enabled, const kx_test::TempDir& dir) {
  const std::string path = (dir.path() / (enabled ? "on.txt" : "off.txt")).string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    if (enabled) {
      setenv("KX_DEBUG_OUTPUT", "1", 1);
    } else {
      unsetenv("KX_DEBUG_OUTPUT");
    }
    host::debug_output(L"tick \u4e2d");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return dir.Read(enabled ? "on.txt" : "off.txt");
}

TEST(SystemTest, DebugOutputOnlyWhenSwitchedOn) {
  kx_test::TempDir dir;
  EXPECT_EQ(debug_output_of(true, dir), "tick \xE4\xB8\xAD");
  EXPECT_EQ(debug_output_of(false, dir), "");
}

}  // namespace
