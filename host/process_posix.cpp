// The process list from /proc, and starting, stopping and watching programs with posix_spawn.
#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "host/kernel_files.h"
#include "host/path.h"
#include "host/text.h"

extern char** environ;

namespace host {
namespace {

struct StatFields {
  std::string comm;
  char state = '?';
  ProcessId parent_id = 0;
};

bool valid_pid(ProcessId id) {
  // Larger values would turn into negative pids, which kill(2) takes as process groups.
  return id != 0 && id <= static_cast<ProcessId>(INT_MAX);
}

std::string proc_dir(ProcessId id) {
  return "/proc/" + std::to_string(id);
}

// The kernel writes /proc/N/stat whole in one read; it is far shorter than this buffer, so a short
// read is its end and saves the call that would report the end.
bool read_stat_text(ProcessId id, std::string& text) {
  const int fd = open((proc_dir(id) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[2048];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (n <= 0) return false;
  if (static_cast<size_t>(n) < sizeof buffer) {
    text.assign(buffer, static_cast<size_t>(n));
    return true;
  }
  return read_kernel_file(proc_dir(id) + "/stat", text);
}

bool read_stat(ProcessId id, StatFields& fields) {
  std::string text;
  if (!valid_pid(id) || !read_stat_text(id, text)) return false;
  // "pid (comm) state ppid ...": the command name may itself hold blanks and parentheses.
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  if (close + 4 > text.size()) return false;
  fields.comm = text.substr(open + 1, close - open - 1);
  fields.state = text[close + 2];
  fields.parent_id = static_cast<ProcessId>(std::strtoul(text.c_str() + close + 3, nullptr, 10));
  return true;
}

bool is_alive(const StatFields& fields) {
  return fields.state != 'Z' && fields.state != 'X' && fields.state != 'x';
}

std::wstring file_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return utf8_to_wide(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Our children would stay zombies after they end; a waiting thread per child collects them.
void reap_later(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the zombie stays; the process list never shows it as running.
  }
}

struct SpawnRequest {
  std::string file;
  std::vector<std::string> argv;
  std::string working_dir;
  int output_fd = -1;  // standard output and error of the child, when set
  bool new_session = false;
};

std::string absolute_file(std::wstring_view file) {
  std::string native = native_path(file);
  // A relative path names a file below our current folder, not below the child's new one.
  if (native.find('/') != std::string::npos && native.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    native = std::string(cwd) + "/" + native;
  }
  return native;
}

bool make_request(std::wstring_view application, std::wstring_view command_line,
                  std::wstring_view working_dir, SpawnRequest& request) {
  // Windows refuses it (ERROR_FILENAME_EXCED_RANGE); a program that only ever ran here would
  // otherwise hand over what the other platform cannot.
  if (utf16_units(command_line) > kMaxCommandLineUnits) return false;
  std::vector<std::wstring> args;
  if (!command_line.empty()) args = split_command_line(command_line);
  if (args.empty()) args.emplace_back(application);
  for (const std::wstring& arg : args) {
    request.argv.push_back(wide_to_utf8(arg));
    if (request.argv.back().empty() && !arg.empty()) return false;
  }
  request.file = absolute_file(application.empty() ? std::wstring_view(args[0]) : application);
  if (!working_dir.empty()) request.working_dir = native_path(working_dir);
  return !request.file.empty();
}

bool spawn(const SpawnRequest& request, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.new_session) flags |= POSIX_SPAWN_SETSID;
  bool ok = posix_spawnattr_setflags(&attributes, flags) == 0 &&
            posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &all) == 0;
  if (request.output_fd >= 0) {
    ok = ok && posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, request.output_fd, 1) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, request.output_fd, 2) == 0;
  }
  if (!request.working_dir.empty()) {
    ok = ok && posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str()) == 0;
  }
  // Windows children inherit no handles here; ours get nothing beyond the standard three.
  ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  if (ok) {
    std::vector<char*> argv;
    for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const bool search = request.file.find('/') == std::string::npos;
    const int error =
        search
            ? posix_spawnp(&pid, request.file.c_str(), &actions, &attributes, argv.data(), environ)
            : posix_spawn(&pid, request.file.c_str(), &actions, &attributes, argv.data(), environ);
    ok = error == 0;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

// True when the child ended within the time; it is then still to be reaped.
bool wait_for_exit(pid_t pid, int timeout_ms) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int ready = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watch{pidfd, POLLIN, 0};
    ready = poll(&watch, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready >= 0 || errno != EINTR) break;
  }
  close(pidfd);
  return ready > 0;
}

// posix_spawn returns once the child has let go of our memory, a moment before the kernel
// switches it to the new program (until then its arguments read as ours) and records that
// program's arguments; CreateProcess returns with the command line in place, and callers read it
// at once. Waits until the child's arguments are the ones given, or for the child to end, at most
// about 200 ms; it mostly takes a tenth of a millisecond, so the first looks are close together.
void wait_for_arguments(pid_t pid, const std::vector<std::string>& argv) {
  std::string wanted;
  for (const std::string& arg : argv) wanted.append(arg).push_back('\0');
  const std::string cmdline = proc_dir(static_cast<ProcessId>(pid)) + "/cmdline";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  std::string bytes;
  for (int look = 0; std::chrono::steady_clock::now() < deadline; ++look) {
    if (!read_kernel_file(cmdline, bytes) || bytes == wanted) return;
    StatFields fields;
    if (!read_stat(static_cast<ProcessId>(pid), fields) || !is_alive(fields)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(look < 20 ? 20 : 200));
  }
}

// Calls visit with the id of every process the kernel lists; false when the list cannot be read.
template <typename Visit>
bool for_each_process_id(Visit visit) {
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(entry->d_name, &end, 10);
    if (*end == '\0' && id != 0 && id <= INT_MAX) visit(static_cast<ProcessId>(id));
  }
  closedir(dir);
  return true;
}

}  // namespace

bool process_snapshot(std::vector<ProcessEntry>& entries) {
  entries.clear();
  return for_each_process_id([&entries](ProcessId id) {
    StatFields fields;
    // A process may end between the listing and the read; it is simply not in the snapshot.
    if (!read_stat(id, fields) || !is_alive(fields)) return;
    const std::string image = read_kernel_link(proc_dir(id) + "/exe");
    entries.push_back(
        {id, fields.parent_id, image.empty() ? utf8_to_wide(fields.comm) : file_name_of(image)});
  });
}

bool process_names(std::vector<ProcessName>& entries) {
  entries.clear();
  return for_each_process_id([&entries](ProcessId id) {
    // A zombie has no executable left, so a readable link is a running process; only without one
    // does the state (and the kernel's command name) have to be read.
    errno = 0;
    const std::string image = read_kernel_link(proc_dir(id) + "/exe");
    if (!image.empty()) {
      entries.push_back({id, file_name_of(image)});
      return;
    }
    // No program file at all: a kernel thread (a desktop has a hundred or more), a zombie or a
    // process that has just ended. None runs a program, and reading each one's state would cost
    // a desktop's start more than all its programs do. A link we may not read is another user's
    // program: its state says whether it runs.
    if (errno == ENOENT) return;
    StatFields fields;
    if (read_stat(id, fields) && is_alive(fields)) {
      entries.push_back({id, utf8_to_wide(fields.comm)});
    }
  });
}

bool process_running(ProcessId id) {
  StatFields fields;
  return read_stat(id, fields) && is_alive(fields);
}

bool parent_process_id(ProcessId id, ProcessId& parent_id) {
  StatFields fields;
  if (!read_stat(id, fields)) return false;
  parent_id = fields.parent_id;
  return true;
}

std::wstring process_image_path(ProcessId id) {
  if (!valid_pid(id)) return {};
  return utf8_to_wide(read_kernel_link(proc_dir(id) + "/exe"));
}

bool start_process(std::wstring_view application, std::wstring_view command_line,
                   std::wstring_view working_dir, ProcessId& id) {
  id = 0;
  SpawnRequest request;
  if (!make_request(application, command_line, working_dir, request)) return false;
  request.new_session = true;  // like a Windows program, it outlives our terminal session
  pid_t pid = 0;
  if (!spawn(request, pid)) return false;
  reap_later(pid);
  wait_for_arguments(pid, request.argv);
  id = static_cast<ProcessId>(pid);
  return true;
}

bool terminate_process(ProcessId id) {
  return valid_pid(id) && kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

std::string run_and_capture(std::wstring_view program, std::wstring_view command_line,
                            std::wstring_view working_dir, int timeout_ms, size_t max_bytes,
                            bool& ok) {
  ok = false;
  SpawnRequest request;
  if (!make_request(program, command_line, working_dir, request)) return {};
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  request.output_fd = pipe_fds[1];
  pid_t pid = 0;
  const bool started = spawn(request, pid);
  close(pipe_fds[1]);
  std::string output;
  if (started && wait_for_exit(pid, timeout_ms)) {
    waitpid(pid, nullptr, 0);
    ok = true;
    int waiting = 0;
    if (ioctl(pipe_fds[0], FIONREAD, &waiting) == 0 && waiting > 0) {
      output.resize(std::min(static_cast<size_t>(waiting), max_bytes));
      const ssize_t n = read(pipe_fds[0], output.data(), output.size());
      output.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
  } else if (started) {
    reap_later(pid);  // left running, as documented; collected when it ends
  }
  close(pipe_fds[0]);
  return output;
}

void exit_process_now(int code) {
  _exit(code);
}

bool adjust_debug_privilege(bool) {
  return true;
}

}  // namespace host
