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

constexpr size_t kMaxPath = 260;
constexpr size_t kMaxCommandLine = 4096;

bool snapshot_has(ProcessId id) {
  std::vector<host::ProcessEntry> list;
  if (!host::process_snapshot(list)) return false;
  return std::any_of(list.begin(), list.end(), [id](const auto& p) { return p.id == id; });
}

std::wstring working_dir_for(const wchar_t* working_dir, const std::wstring& program) {
  if (working_dir != nullptr && *working_dir != L'\0') return working_dir;
  const size_t slash = host::last_separator(program);
  return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
}

}  // namespace

bool process_is_exist(const std::wstring& name) {
  std::vector<host::ProcessEntry> list;
  if (!host::process_snapshot(list)) {
    KX_LOG_AT(LOG_LEVEL_INFO, "kx_common::process_helper::process_is_exist", 1374,
              "process_is_exist error");
    return false;
  }
  return std::any_of(list.begin(), list.end(),
                     [&](const auto& p) { return host::equal_no_case(p.exe_name, name); });
}

bool find_process_ids(const std::wstring& name, std::vector<ProcessId>& ids, ProcessId parent) {
  std::vector<host::ProcessEntry> list;
  if (!host::process_snapshot(list)) return false;
  bool found = false;
  for (const host::ProcessEntry& p : list) {
    if (!host::equal_no_case(p.exe_name, name) || (parent != 0 && p.parent_id != parent)) continue;
    ids.push_back(p.id);
    found = true;
  }
  return found;
}

bool find_root_process_id(const std::wstring& name, ProcessId& id) {
  std::vector<ProcessId> ids;
  find_process_ids(name, ids, 0);
  for (ProcessId candidate : ids) {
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
    information = {};
    host::ProcessId id = 0;
    if (!host::start_process(application ? application : L"", command_line ? command_line : L"",
                             working_dir ? working_dir : L"", id)) {
      return false;
    }
    information.process_id = id;
    // A program that ended at once is not confirmed, although it ran.
    return snapshot_has(id);
  } catch (...) {
    return false;
  }
}

bool terminate_process(ProcessId id) {
  if (id == 0) return true;
  try {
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
  return device_path_to_dos_path(image.c_str(), dos_path) ? std::wstring(dos_path) : std::wstring();
}

bool device_path_to_dos_path(const wchar_t* device_path, wchar_t* out) {
  if (device_path == nullptr || out == nullptr || device_path[0] != L'/') return false;
  const size_t length = std::wcslen(device_path);
  if (length >= kMaxPath) return false;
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
  const std::string output =
      host::run_and_capture(program_text, line, working_dir_for(working_dir, program_text),
                            static_cast<int>(std::min<uint32_t>(timeout_ms, INT_MAX)), size, ended);
  std::copy(output.begin(), output.end(), buffer);
  return output.size();
}

}  // namespace kx_common::process_helper

namespace kx_common::other_helper {

bool enable_debug_privilege(bool enable) {
  return host::adjust_debug_privilege(enable);
}

}  // namespace kx_common::other_helper
