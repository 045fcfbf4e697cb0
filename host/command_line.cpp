// Windows command lines: splitting by the CommandLineToArgvW rules and joining back.
#include <string>
#include <vector>

#include "host/path.h"
#include "host/process.h"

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
      // The whole run is counted before anything is appended, because its meaning depends on what
      // follows. Before a quote, four backslashes give two and leave the quote as a delimiter,
      // while three give one and a literal quote. Elsewhere each stands for itself.
      size_t count = 0;
      while (i < line.size() && line[i] == L'\\') ++count, ++i;
      const bool before_quote = i < line.size() && line[i] == L'"';
      arg.append(before_quote ? count / 2 : count, L'\\');
      if (before_quote && count % 2 == 1) arg += line[i++];
    } else if (c == L'"') {
      // Inside quotes a doubled quote is one literal quote and the quoted part goes on, so "a""b"
      // gives a"b.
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
  // An empty argument needs quotes too, or it would vanish when the line is split again.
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
    // The run is doubled and one backslash added for the quote itself: a\"b is written a\\\"b,
    // which take_argument halves back to one backslash and a literal quote.
    if (arg[i] == L'"') {
      out.append(count * 2 + 1, L'\\');
    } else {
      out.append(count, L'\\');
    }
    out += arg[i];
  }
  out += L'"';
}

}  // namespace

std::vector<CommandLineArgument> split_command_line_spans(std::wstring_view line) {
  std::vector<CommandLineArgument> args;
  size_t i = 0;
  std::wstring first = take_first_argument(line, i);
  // The first argument is added even when empty: a line that opens with a blank gives an empty one
  // with the span 0 to 0. Spans are half open and index the raw line, so they include the quotes
  // that the value has lost.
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
        // Quotes are dropped because the first argument has no escape for them. For the same
        // reason a trailing backslash is not doubled here, as it cannot escape the closing quote.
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

}  // namespace host
