// Command lines of Linux processes, which the kernel keeps as argument vectors: re-joined in the
// Windows form.
#include <unistd.h>

#include <string>
#include <vector>

#include "host/kernel_files.h"
#include "host/process.h"
#include "host/text.h"

namespace host {
namespace {

// Arguments are UTF-8 by convention but may be any bytes; a byte that is not valid UTF-8 keeps
// its value as a code point instead of emptying the whole argument.
std::wstring argument_to_wide(const std::string& bytes) {
  if (is_valid_utf8(bytes)) return utf8_to_wide(bytes);
  std::wstring wide;
  for (unsigned char c : bytes) wide += static_cast<wchar_t>(c);
  return wide;
}

std::wstring join_narrow(const std::vector<std::string>& args) {
  std::vector<std::wstring> wide;
  wide.reserve(args.size());
  for (const std::string& arg : args) wide.push_back(argument_to_wide(arg));
  return join_command_line(wide);
}

std::vector<std::string>& saved_program_args() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

std::wstring process_command_line(ProcessId id) {
  std::string bytes;
  if (id == 0 || !read_kernel_file("/proc/" + std::to_string(id) + "/cmdline", bytes)) return {};
  if (bytes.empty()) return {};  // kernel threads and processes being torn down
  if (bytes.back() == '\0') bytes.pop_back();
  std::vector<std::string> args;
  size_t start = 0;
  for (;;) {
    const size_t end = bytes.find('\0', start);
    args.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return join_narrow(args);
}

void set_program_args(int argc, char** argv) {
  std::vector<std::string>& saved = saved_program_args();
  saved.clear();
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) saved.emplace_back(argv[i]);
}

std::wstring program_command_line() {
  const std::vector<std::string>& saved = saved_program_args();
  if (!saved.empty()) return join_narrow(saved);
  return process_command_line(static_cast<ProcessId>(getpid()));
}

}  // namespace host
