// Windows command lines: splitting by the CommandLineToArgvW rules, joining back, and the command
// lines of running processes.
#include <unistd.h>

#include <string>
#include <vector>

#include "host/kernel_files.h"
#include "host/path.h"
#include "host/process.h"
#include "host/text.h"

namespace host {
namespace {

bool is_blank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// Reads one later argument from position i on; i ends on the first blank after it or the end.
std::wstring take_argument(std::wstring_view line, size_t& i) {
  std::wstring arg;
  bool quoted = false;
  while (i < line.size() && (quoted || !is_blank(line[i]))) {
    const wchar_t c = line[i];
    if (c == L'\\') {
      size_t count = 0;
      while (i < line.size() && line[i] == L'\\') ++count, ++i;
      const bool before_quote = i < line.size() && line[i] == L'"';
      arg.append(before_quote ? count / 2 : count, L'\\');
      if (before_quote && count % 2 == 1) arg += line[i++];
    } else if (c == L'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
        arg += L'"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      arg += c;
      ++i;
    }
  }
  return arg;
}

// The first argument ends at the first blank outside quotes and knows no backslash escapes.
std::wstring take_first_argument(std::wstring_view line, size_t& i) {
  std::wstring first;
  bool quoted = false;
  for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
    if (line[i] == L'"') {
      quoted = !quoted;
    } else {
      first += line[i];
    }
  }
  return first;
}

bool needs_quotes(std::wstring_view arg) {
  return arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

void append_quoted(std::wstring& out, std::wstring_view arg) {
  if (!needs_quotes(arg)) {
    out += arg;
    return;
  }
  out += L'"';
  for (size_t i = 0;; ++i) {
    size_t count = 0;
    while (i < arg.size() && arg[i] == L'\\') ++count, ++i;
    if (i == arg.size()) {
      // Backslashes before the closing quote must not escape it.
      out.append(count * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(count * 2 + 1, L'\\');
    } else {
      out.append(count, L'\\');
    }
    out += arg[i];
  }
  out += L'"';
}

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

std::vector<CommandLineArgument> split_command_line_spans(std::wstring_view line) {
  std::vector<CommandLineArgument> args;
  size_t i = 0;
  std::wstring first = take_first_argument(line, i);
  args.push_back({0, i, std::move(first)});
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    const size_t begin = i;
    std::wstring value = take_argument(line, i);
    args.push_back({begin, i, std::move(value)});
  }
  return args;
}

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  if (line.empty()) return {exe_path()};
  std::vector<std::wstring> args;
  for (CommandLineArgument& arg : split_command_line_spans(line)) {
    args.push_back(std::move(arg.value));
  }
  return args;
}

std::wstring join_command_line(const std::vector<std::wstring>& args) {
  std::wstring out;
  for (size_t k = 0; k < args.size(); ++k) {
    if (k == 0) {
      std::wstring first;
      for (wchar_t c : args[0]) {
        if (c != L'"') first += c;
      }
      const bool quote = first.empty() || first.find_first_of(L" \t") != std::wstring::npos;
      out += quote ? L'"' + first + L'"' : first;
    } else {
      out += L' ';
      append_quoted(out, args[k]);
    }
  }
  return out;
}

std::wstring quote_argument(std::wstring_view arg) {
  std::wstring out;
  append_quoted(out, arg);
  return out;
}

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
