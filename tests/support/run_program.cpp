/*
 * Starts child processes with posix_spawn and reports how they end. StartProgram leaves a child
 * running, to be followed with ProgramRunning and ended with KillProgram; RunProgram waits for it
 * by polling, and RunCaptured reads its output through a pipe until that closes or the time is up.
 * RunTool turns a failure of RunCaptured into a test failure. A child is reaped once, by whichever
 * of these collects it first, so its id must not be used after that.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "host/process.h"

extern char** environ;

namespace kx_test {

int StartProgram(const std::vector<std::string>& argv, const std::string& file) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Taken as a plain path: posix_spawn does not search PATH, unlike the posix_spawnp of
  // RunCaptured.
  const std::string& path = file.empty() ? argv.at(0) : file;
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ) != 0) return 0;
  return pid;
}

int RunProgram(const std::vector<std::string>& argv, int timeout_ms, const std::string& file) {
  pid_t pid = StartProgram(argv, file);
  if (pid == 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCaptured(const std::vector<std::string>& argv, int timeout_ms, std::string& output) {
  output.clear();
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the child except as the copies made for its
  // descriptors 1 and 2 below.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // A group of its own, so that a tool that overruns is ended with whatever it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go, or the read below would never see the end of the output.
  close(pipe_fds[1]);

  bool in_time = true;
  if (error == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{pipe_fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
        in_time = false;
        break;
      }
      char buffer[4096];
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      // 0 means that every holder of the write end has closed it, children of the program
      // included.
      if (n <= 0) break;
      output.append(buffer, static_cast<size_t>(n));
    }
    // The negative id signals the whole group, whose id is the child's own because setpgroup was
    // given 0.
    if (!in_time) kill(-pid, SIGKILL);
  }
  close(pipe_fds[0]);
  int status = 0;
  // waitpid stands before the in_time check so that a killed child is reaped too.
  if (error != 0 || waitpid(pid, &status, 0) != pid || !in_time || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool RunTool(const std::vector<std::string>& argv, int timeout_ms, std::string* output) {
  std::string text;
  const int code = RunCaptured(argv, timeout_ms, text);
  if (code != 0) {
    ADD_FAILURE() << argv.front() << " ended with " << code
                  << " (-1: could not start, did not end in time or was killed):\n"
                  << text;
  }
  if (output != nullptr) *output = std::move(text);
  return code == 0;
}

bool ProgramRunning(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return false;
  return host::process_running(static_cast<host::ProcessId>(pid));
}

std::string LinuxPath(const std::filesystem::path& path) {
  return path.string();
}

void KillProgram(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  // Does not wait for the kill to take effect: a child not gone yet is left for a later
  // ProgramRunning to reap.
  waitpid(pid, &status, WNOHANG);
}

}  // namespace kx_test
