/*
 * Answers questions about running processes and starts, stops or captures programs through the
 * host layer. Look-ups by name work on a ProcessList snapshot: the overloads without a list take a
 * fresh one and pass it on, so callers that share one list get answers about the same moment.
 * Parents, image paths and command lines are asked of the host per id, so they can be newer than
 * the snapshot the ids came from.
 */
#include "kx_common/process/process_helper.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "host/path.h"
#include "host/process.h"
#include "host/text.h"
#include "kx_common/log/logger.h"

namespace kx_common::process_helper {
namespace {

// Counts the terminating null, so the longest path that fits has 259 characters.
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxCommandLine = 4096;

// The caller's folder wins; otherwise the text before the program's last separator is used.
// "C:\tools\a.exe" gives "C:\tools", while a bare "a.exe" gives an empty text.
std::wstring working_dir_for(const wchar_t* working_dir, const std::wstring& program) {
  if (working_dir != nullptr && *working_dir != L'\0') return working_dir;
  const size_t slash = host::last_separator(program);
  return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
}

}  // namespace

ProcessList::ProcessList() {
  std::vector<host::ProcessName> names;
  // Kept apart from the entries, so that a failed read is not mistaken for an empty list.
  read_ = host::process_names(names);
  entries_.reserve(names.size());
  for (host::ProcessName& p : names) entries_.emplace_back(p.id, std::move(p.exe_name));
}

std::vector<ProcessId> ProcessList::IdsOf(const std::wstring& name) const {
  std::vector<ProcessId> ids;
  for (const auto& [id, exe_name] : entries_) {
    if (host::equal_no_case(exe_name, name)) ids.push_back(id);
  }
  return ids;
}

bool process_is_exist(const std::wstring& name) {
  return process_is_exist(name, ProcessList());
}

bool process_is_exist(const std::wstring& name, const ProcessList& list) {
  // A failed read gives the same result as an absent process; only the log tells them apart.
  if (!list.IsRead()) {
    KX_LOG_AT(LOG_LEVEL_INFO, "kx_common::process_helper::process_is_exist", 1374,
              "process_is_exist error");
    return false;
  }
  return !list.IdsOf(name).empty();
}

bool find_process_ids(const std::wstring& name, std::vector<ProcessId>& ids, ProcessId parent) {
  return find_process_ids(name, ids, parent, ProcessList());
}

// Parents are read only for the processes of that name, which are few.
bool find_process_ids(const std::wstring& name, std::vector<ProcessId>& ids, ProcessId parent,
                      const ProcessList& list) {
  // Tracked separately because ids is appended to, never cleared: it may hold ids from before the
  // call.
  bool found = false;
  for (ProcessId id : list.IdsOf(name)) {
    ProcessId parent_id = 0;
    // With parent 0 the host is not asked at all. Otherwise a process whose parent cannot be read
    // is skipped, not taken as a match.
    if (parent != 0 && (!host::parent_process_id(id, parent_id) || parent_id != parent)) continue;
    ids.push_back(id);
    found = true;
  }
  return found;
}

bool find_root_process_id(const std::wstring& name, ProcessId& id) {
  return find_root_process_id(name, id, ProcessList());
}

bool find_root_process_id(const std::wstring& name, ProcessId& id, const ProcessList& list) {
  std::vector<ProcessId> ids;
  find_process_ids(name, ids, 0, list);
  for (ProcessId candidate : ids) {
    // If 10 and 20 share the name, 20 was started by 10 and 10 by 4, then 10 is chosen, as 4 is
    // not among the ids. A parent given as kInvalidProcessId is no ordinary id either, so such a
    // candidate counts as a root.
    if (std::find(ids.begin(), ids.end(), get_parent_process_id(candidate)) == ids.end()) {
      id = candidate;
      break;
    }
  }
  return true;
}

ProcessId get_parent_process_id(ProcessId id) {
  try {
    ProcessId parent = 0;
    return host::parent_process_id(id, parent) ? parent : kInvalidProcessId;
  } catch (...) {
    return 0;
  }
}

bool start_process(const wchar_t* application, const wchar_t* command_line,
                   const wchar_t* working_dir, ProcessInformation& information) {
  try {
    // Cleared first, so a failed start leaves id 0 and not the id of an earlier program.
    information = {};
    host::ProcessId id = 0;
    if (!host::start_process(application ? application : L"", command_line ? command_line : L"",
                             working_dir ? working_dir : L"", id)) {
      return false;
    }
    // Set before the check below: when the program has already ended, the caller gets false but
    // still has its id.
    information.process_id = id;
    // A program that ended at once is not confirmed, although it ran. Whether the one new id is in
    // the process list is asked of that id alone.
    return host::process_running(id);
  } catch (...) {
    return false;
  }
}

bool terminate_process(ProcessId id) {
  if (id == 0) return true;
  try {
    // Read while the process still exists, because an ended one can no longer be asked. The path
    // serves only the log line.
    const std::wstring path = get_process_image_path(id);
    if (!host::terminate_process(id)) return false;
    KX_LOG_AT(LOG_LEVEL_DEBUG, "kx_common::process_helper::terminate_process", 87,
              "terminate_process_by_id = %s", host::wide_to_utf8(path).c_str());
    return true;
  } catch (...) {
    return false;
  }
}

std::wstring get_process_image_path(ProcessId id) {
  other_helper::enable_debug_privilege(true);
  const std::wstring image = host::process_image_path(id);
  other_helper::enable_debug_privilege(false);
  wchar_t dos_path[kMaxPath];
  // An image path that is empty, relative or of 260 or more characters comes back as an empty
  // text.
  return device_path_to_dos_path(image.c_str(), dos_path) ? std::wstring(dos_path) : std::wstring();
}

bool device_path_to_dos_path(const wchar_t* device_path, wchar_t* out) {
  if (device_path == nullptr || out == nullptr || !host::is_absolute_path(device_path))
    return false;
  const size_t length = std::wcslen(device_path);
  if (length >= kMaxPath) return false;
  // wcslen leaves out the terminator, so one more unit is copied; a path of 259 characters fills
  // the 260 units exactly.
  std::wmemcpy(out, device_path, length + 1);
  return true;
}

std::wstring get_process_command_line(ProcessId id) {
  try {
    return host::process_command_line(id);
  } catch (...) {
    return {};
  }
}

size_t run_and_capture(char* buffer, size_t size, const wchar_t* working_dir,
                       const wchar_t* program, const wchar_t* arguments, bool /*show_window*/,
                       uint32_t timeout_ms) {
  if (buffer == nullptr || size == 0 || program == nullptr) return 0;
  const std::wstring program_text = program;
  const std::wstring line = program_text + L" " + (arguments ? arguments : L"");
  // Windows would cut the line at its buffer; running a cut command is worse than not running.
  if (line.size() > kMaxCommandLine) return 0;
  bool ended = false;
  // The time-out is capped before the cast: 4294967295 becomes 2147483647 instead of a negative
  // number. size goes along as the output limit, and the copy below relies on it to stay within
  // buffer.
  const std::string output =
      host::run_and_capture(program_text, line, working_dir_for(working_dir, program_text),
                            static_cast<int>(std::min<uint32_t>(timeout_ms, INT_MAX)), size, ended);
  // No terminating null is added, so the caller must go by the returned count.
  std::copy(output.begin(), output.end(), buffer);
  return output.size();
}

}  // namespace kx_common::process_helper

namespace kx_common::other_helper {

bool enable_debug_privilege(bool enable) {
  return host::adjust_debug_privilege(enable);
}

}  // namespace kx_common::other_helper
