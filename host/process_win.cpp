// Processes on Windows: Toolhelp snapshots, CreateProcessW, TerminateProcess, another process's
// command line from its environment block, and the session's named mutexes.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "host/text.h"

namespace host {
namespace {

// The basic information record of NtQueryInformationProcess (class 0), 64-bit layout.
struct BasicInformation {
  LONG exit_status;
  void* peb;
  ULONG_PTR affinity;
  LONG base_priority;
  ULONG_PTR id;
  ULONG_PTR parent_id;
};
using QueryInformationFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

QueryInformationFn query_information() {
  static const auto function = reinterpret_cast<QueryInformationFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  return function;
}

bool basic_information(HANDLE process, BasicInformation& info) {
  const QueryInformationFn query = query_information();
  ULONG length = 0;
  return query != nullptr && query(process, 0, &info, sizeof info, &length) >= 0 && length != 0;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

template <typename Visit>
bool for_each_process(Visit visit) {
  const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    visit(entry);
  }
  return true;
}

template <typename T>
bool read_memory(HANDLE process, const void* address, T& out) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, address, &out, sizeof out, &read) && read == sizeof out;
}

// CreateProcessW may write into the command line; an empty one is passed as none. The length
// limit is Windows' own, checked here so that it holds wherever the program runs (Wine takes
// longer lines). Neither a program nor a command line is refused here: Windows fails it, Wine
// crashes.
bool create_process(std::wstring_view application, std::wstring_view command_line,
                    std::wstring_view working_dir, bool inherit, STARTUPINFOW& startup,
                    PROCESS_INFORMATION& info) {
  if (command_line.size() > kMaxCommandLineUnits) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (application.empty() && command_line.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::wstring app(application);
  std::wstring line(command_line);
  const std::wstring folder(working_dir);
  return CreateProcessW(app.empty() ? nullptr : app.c_str(), line.empty() ? nullptr : line.data(),
                        nullptr, nullptr, inherit, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info) != 0;
}

}  // namespace

bool process_snapshot(std::vector<ProcessEntry>& entries) {
  entries.clear();
  return for_each_process([&entries](const PROCESSENTRY32W& entry) {
    entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
  });
}

bool process_names(std::vector<ProcessName>& entries) {
  entries.clear();
  return for_each_process([&entries](const PROCESSENTRY32W& entry) {
    if (entry.th32ProcessID != 0) entries.push_back({entry.th32ProcessID, entry.szExeFile});
  });
}

bool process_running(ProcessId id) {
  if (id == 0) return false;
  const Handle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool parent_process_id(ProcessId id, ProcessId& parent_id) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  BasicInformation info{};
  if (!process || !basic_information(process.get(), info)) return false;
  parent_id = static_cast<ProcessId>(info.parent_id);
  return true;
}

std::wstring process_image_path(ProcessId id) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) return {};
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return {};
  path.resize(length);
  return path;
}

namespace {

// The command line lives in the process parameters that its environment block points to (64-bit
// layouts: the parameters at 0x20 of the block, the counted string at 0x70 of the parameters).
std::wstring command_line_of(HANDLE process) {
  BasicInformation info{};
  if (!basic_information(process, info) || info.peb == nullptr) return {};
  const char* parameters = nullptr;
  if (!read_memory(process, static_cast<const char*>(info.peb) + 0x20, parameters)) return {};
  struct {
    USHORT length;
    USHORT maximum;
    ULONG padding;
    const char* buffer;
  } line{};
  if (parameters == nullptr || !read_memory(process, parameters + 0x70, line)) return {};
  // Parameters that were never normalised hold offsets from their own start.
  if (line.buffer < parameters) line.buffer = parameters + reinterpret_cast<uintptr_t>(line.buffer);
  std::wstring text(line.length / sizeof(wchar_t), L'\0');
  SIZE_T read = 0;
  if (!text.empty() && (!ReadProcessMemory(process, line.buffer, text.data(),
                                           text.size() * sizeof(wchar_t), &read) ||
                        read != text.size() * sizeof(wchar_t))) {
    return {};
  }
  return text;
}

// The child's loader has begun: its environment block points to its loader data (0x18).
bool loader_started(HANDLE process) {
  BasicInformation info{};
  const void* loader = nullptr;
  return basic_information(process, info) && info.peb != nullptr &&
         read_memory(process, static_cast<const char*>(info.peb) + 0x18, loader) &&
         loader != nullptr;
}

// Windows returns from CreateProcess with the command line in place, and callers read it at once.
// Wine's child writes it itself a moment later, and rewrites it (reading as zeros for a few ms)
// before its loader begins: waits for both, or for the child to end, at most about 2 s.
void wait_for_command_line(HANDLE process, std::wstring_view command_line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while ((!loader_started(process) || command_line_of(process) != command_line) &&
         std::chrono::steady_clock::now() < deadline &&
         WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

std::wstring process_command_line(ProcessId id) {
  const Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
  return process ? command_line_of(process.get()) : std::wstring();
}

bool start_process(std::wstring_view application, std::wstring_view command_line,
                   std::wstring_view working_dir, ProcessId& id) {
  id = 0;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!create_process(application, command_line, working_dir, false, startup, info)) return false;
  CloseHandle(info.hThread);
  if (!command_line.empty()) wait_for_command_line(info.hProcess, command_line);
  CloseHandle(info.hProcess);
  id = info.dwProcessId;
  return true;
}

bool terminate_process(ProcessId id) {
  if (id == 0) return false;
  const Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, id));
  return process && TerminateProcess(process.get(), 0);
}

std::string run_and_capture(std::wstring_view program, std::wstring_view command_line,
                            std::wstring_view working_dir, int timeout_ms, size_t max_bytes,
                            bool& ok) {
  ok = false;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return {};
  const Handle reader(read_end);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  // A bare program name is looked up the way the command line's first word is.
  const bool has_folder = program.find_first_of(L"\\/") != std::wstring_view::npos;
  PROCESS_INFORMATION info{};
  const bool started = create_process(has_folder ? program : std::wstring_view(), command_line,
                                      working_dir, true, startup, info);
  CloseHandle(write_end);
  if (!started) return {};
  const Handle thread(info.hThread);
  const Handle process(info.hProcess);
  std::string output;
  if (WaitForSingleObject(process.get(), static_cast<DWORD>(std::max(timeout_ms, 0))) ==
      WAIT_OBJECT_0) {
    ok = true;
    DWORD waiting = 0;
    if (PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      output.resize(std::min<size_t>(waiting, max_bytes));
      DWORD read = 0;
      if (!ReadFile(read_end, output.data(), static_cast<DWORD>(output.size()), &read, nullptr)) {
        read = 0;
      }
      output.resize(read);
    }
  }
  return output;
}

void set_program_args(int, char**) {
  // Windows keeps the command line as it was given; nothing to save.
}

std::wstring program_command_line() {
  return GetCommandLineW();
}

void exit_process_now(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));  // not reached
}

bool adjust_debug_privilege(bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return false;
  }
  const Handle owned(token);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  return LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid) &&
         AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
}

NamedMutex::NamedMutex(std::wstring_view name) {
  const std::wstring text(name);
  // Without a "Global\" prefix the name belongs to the caller's session.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, text.c_str());
  if (mutex == nullptr) return;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    already_existed_ = true;
    CloseHandle(mutex);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
}

NamedMutex::~NamedMutex() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace host
