// Processes of the host: the process list, starting and stopping programs, command lines in the
// Windows form, and the named single-instance mutex. Nothing here throws; failure is false, 0 or
// an empty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using ProcessId = uint32_t;

// One running process. exe_name is the file name of its executable (never argv[0], which may be
// any text), or the kernel's short command name when the executable cannot be read.
struct ProcessEntry {
  ProcessId id = 0;
  ProcessId parent_id = 0;
  std::wstring exe_name;
};

// Every running process; processes that have ended but are not yet reaped (zombies) are left out,
// as Windows does not list ended processes. False when the list cannot be read.
bool process_snapshot(std::vector<ProcessEntry>& entries);
// A running process by name alone.
struct ProcessName {
  ProcessId id = 0;
  std::wstring exe_name;
};
// The processes and names of process_snapshot that run a program (no kernel threads), without
// parent ids: a look-up by name needs no more, and the name alone mostly costs one read of the
// kernel's link instead of four calls.
bool process_names(std::vector<ProcessName>& entries);
// True while the process runs (a zombie does not count).
bool process_running(ProcessId id);
bool parent_process_id(ProcessId id, ProcessId& parent_id);
// The program file of the process; "" when it cannot be read.
std::wstring process_image_path(ProcessId id);
// The command line of another process, re-joined with Windows quoting; "" when unreadable.
std::wstring process_command_line(ProcessId id);

// CommandLineToArgvW. The first argument ends at the first blank outside quotes and knows no
// backslash escapes; later arguments follow the 2n / 2n+1 backslash rules, and "" inside quotes is
// a literal quote. An empty command line gives the program's own path.
std::vector<std::wstring> split_command_line(std::wstring_view command_line);
// One argument of a command line: where it stands in the line, [begin, end), and what the
// program receives.
struct CommandLineArgument {
  size_t begin = 0;
  size_t end = 0;
  std::wstring value;
};
// split_command_line with the place of each argument in the line; an empty line gives one empty
// first argument.
std::vector<CommandLineArgument> split_command_line_spans(std::wstring_view command_line);
// The inverse: a command line that split_command_line turns back into args. A quote in the first
// argument cannot be expressed there and is dropped.
std::wstring join_command_line(const std::vector<std::wstring>& args);
// One later (not the first) argument as join_command_line writes it: unchanged when it needs no
// quotes, else quoted with its quotes and the backslashes before them escaped.
std::wstring quote_argument(std::wstring_view arg);

// The longest command line CreateProcess takes: 32,767 UTF-16 units with the terminator.
inline constexpr size_t kMaxCommandLineUnits = 32766;

// Starts a program without a shell. The argument list is the command line split by the Windows
// rules, so argv[0] may be any text; the file run is the application, or the first argument when
// the application is empty. A command line longer than kMaxCommandLineUnits fails, as on Windows.
// An empty working folder keeps the current one. The child gets no open descriptors but the
// standard ones, its own session, and is reaped in the background so that it never lingers as a
// zombie.
bool start_process(std::wstring_view application, std::wstring_view command_line,
                   std::wstring_view working_dir, ProcessId& id);
// SIGKILL. False for id 0, an id that is not a process id, or a process that cannot be signalled.
bool terminate_process(ProcessId id);

// Runs a program with standard output and error into a pipe and waits at most timeout_ms for it to
// end. Only when it ended in time, what waits in the pipe is read, at most max_bytes; a program
// still running is left running and nothing is returned. ok reports whether it ended in time.
std::string run_and_capture(std::wstring_view program, std::wstring_view command_line,
                            std::wstring_view working_dir, int timeout_ms, size_t max_bytes,
                            bool& ok);

// The program's own command line: main hands its argv over at start; without that, the kernel's
// record of it. Returned in the Windows form.
void set_program_args(int argc, char** argv);
std::wstring program_command_line();

// Ends this process at once with the exit code: no destructors, no handlers, no other thread runs
// on (TerminateProcess of the own process).
[[noreturn]] void exit_process_now(int code);

// The debug privilege of the process's token; Linux has no token privileges, so there the
// adjustment succeeds without effect.
bool adjust_debug_privilege(bool enable);

// A named mutex held by this object, with the scope of a Windows mutex without prefix: one user's
// session. On Linux an abstract UNIX socket bound to the name, the user and the login session, so
// the name exists exactly while its holder lives and is never inherited by child processes.
class NamedMutex {
 public:
  explicit NamedMutex(std::wstring_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool Held() const { return handle_ != -1; }
  // Another holder had the name (Windows' ERROR_ALREADY_EXISTS); this object holds nothing then.
  bool AlreadyExisted() const { return already_existed_; }

 private:
  intptr_t handle_ = -1;  // a socket on Linux, a mutex handle on Windows
  bool already_existed_ = false;
};

}  // namespace host
