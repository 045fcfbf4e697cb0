// kx_common::process_helper: whether programs run, their ids, parents, files and command lines,
// starting and stopping them, and running a console program for its output. Processes are matched
// by executable file name alone, without regard to case. Nothing here throws; failure is false,
// -1, 0 or an empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx_common::process_helper {

using ProcessId = uint32_t;
inline constexpr ProcessId kInvalidProcessId = static_cast<ProcessId>(-1);

// What starting a program hands out. There are no process or thread handles on this host: the id
// is enough to watch and stop the process, and nothing needs closing.
struct ProcessInformation {
  ProcessId process_id = 0;
};

// The process list of one moment, read once for the look-ups that belong to that moment; each
// look-up without a list reads its own.
class ProcessList {
 public:
  ProcessList();  // reads the list
  bool IsRead() const { return read_; }
  // The processes with this executable name, without regard to case, in list order.
  std::vector<ProcessId> IdsOf(const std::wstring& name) const;

 private:
  std::vector<std::pair<ProcessId, std::wstring>> entries_;  // id, executable name
  bool read_ = false;
};

bool process_is_exist(const std::wstring& name);
bool process_is_exist(const std::wstring& name, const ProcessList& list);
// Appends the ids of the processes with this name (and this parent, unless parent is 0) in
// process-list order; true if at least one was appended.
bool find_process_ids(const std::wstring& name, std::vector<ProcessId>& ids, ProcessId parent);
bool find_process_ids(const std::wstring& name, std::vector<ProcessId>& ids, ProcessId parent,
                      const ProcessList& list);
// The first process of that name whose parent is not of that name. Always true; id is left as it
// was when there is none.
bool find_root_process_id(const std::wstring& name, ProcessId& id);
bool find_root_process_id(const std::wstring& name, ProcessId& id, const ProcessList& list);
// kInvalidProcessId when the process cannot be examined.
ProcessId get_parent_process_id(ProcessId id);

// Starts a program (application and command line may each be null, not both) and confirms it in
// a fresh process list: false when it is no longer there, even though it ran.
bool start_process(const wchar_t* application, const wchar_t* command_line,
                   const wchar_t* working_dir, ProcessInformation& information);
// Id 0 is success without doing anything. Termination is not awaited.
bool terminate_process(ProcessId id);

std::wstring get_process_image_path(ProcessId id);
// Here paths carry no device names: an absolute path is already in its final form and is copied
// (out holds at least 260 characters); false for a relative, empty or too long path.
bool device_path_to_dos_path(const wchar_t* device_path, wchar_t* out);
std::wstring get_process_command_line(ProcessId id);

// Runs "program arguments" with standard output and error captured; only a program that ended
// within the time-out yields its bytes (at most size). Without a working folder, the program's
// folder, else the current one. A command line beyond 4096 characters is not run. show_window
// has no meaning for console programs here.
size_t run_and_capture(char* buffer, size_t size, const wchar_t* working_dir,
                       const wchar_t* program, const wchar_t* arguments, bool show_window,
                       uint32_t timeout_ms);

}  // namespace kx_common::process_helper

namespace kx_common::other_helper {

// The debug privilege of the launcher's own token; the host has no token privileges, so this
// always reports that the token could be adjusted.
bool enable_debug_privilege(bool enable);

}  // namespace kx_common::other_helper
