#include "support/run_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "host/process.h"
#include "host/text.h"

extern char** environ;

namespace kx_test {

int StartProgram(const std::vector<std::string>& argv, const std::string& file) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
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

bool RunTool(const std::vector<std::string>& argv, int timeout_ms, std::string* output) {
  // The shell reports the exit status after the output, which the capture alone does not give.
  std::vector<std::wstring> args = {L"/bin/sh", L"-c",
                                    L"\"$0\" \"$@\" 2>&1; status=$?; echo; echo exit $status"};
  for (const std::string& arg : argv) args.push_back(host::utf8_to_wide(arg));
  bool ended = false;
  std::string text = host::run_and_capture(args.front(), host::join_command_line(args), L"",
                                           timeout_ms, 1 << 20, ended);
  const bool ok = ended && text.ends_with("\nexit 0\n");
  if (!ok) ADD_FAILURE() << argv.front() << " failed:\n" << text;
  if (output != nullptr) *output = text.substr(0, text.rfind("\nexit "));
  return ok;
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
  waitpid(pid, &status, WNOHANG);
}

}  // namespace kx_test
