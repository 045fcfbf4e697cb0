// Paths as text: joining, separators and names from outside, the same on every host.
#include <algorithm>

#include "host/path.h"
#include "host/text.h"

namespace host {
namespace {

constexpr bool kWindowsPaths = kPathSeparator == L'\\';

bool is_separator(wchar_t c) {
  return c == L'/' || c == L'\\';
}

template <typename Char>
bool is_absolute(std::basic_string_view<Char> path) {
  if (path.empty()) return false;
  if constexpr (kWindowsPaths) {
    const bool drive = path.size() >= 3 && path[1] == Char(':') &&
                       (path[2] == Char('\\') || path[2] == Char('/')) &&
                       ((path[0] >= Char('A') && path[0] <= Char('Z')) ||
                        (path[0] >= Char('a') && path[0] <= Char('z')));
    return drive || path.front() == Char('\\') || path.front() == Char('/');
  }
  return path.front() == Char('/');
}

template <typename Char>
constexpr Char sep_chars[] = {Char('/'), Char('\\')};

// The separators of a path as last_separator describes them.
template <typename Char>
bool separates(std::basic_string_view<Char> path, Char c) {
  return c == Char('/') || (c == Char('\\') && (kWindowsPaths || !is_absolute(path)));
}

template <typename Char>
size_t last_separator_of(std::basic_string_view<Char> path) {
  // A Windows file system takes either separator anywhere in a path.
  if (kWindowsPaths) return path.find_last_of(std::basic_string_view<Char>(sep_chars<Char>, 2));
  if (is_absolute(path)) return path.rfind(Char('/'));
  const size_t backslash = path.rfind(Char('\\'));
  return backslash != std::basic_string_view<Char>::npos ? backslash : path.rfind(Char('/'));
}

bool is_device_name(std::wstring_view part) {
  // The name before its first dot counts, blanks at its end ignored: "nul.txt" and "Aux .log" are
  // devices as well.
  std::wstring_view stem = part.substr(0, part.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL"}) {
    if (equal_no_case(stem, device)) return true;
  }
  const bool numbered = stem.size() == 4 && stem[3] >= L'1' && stem[3] <= L'9';
  return numbered &&
         (equal_no_case(stem.substr(0, 3), L"COM") || equal_no_case(stem.substr(0, 3), L"LPT"));
}

// Whether Windows keeps the component as a name of its own. A device name opens the device; a
// trailing dot or blank is dropped, so the file lands under another name (dots and blanks alone
// are the folder itself or its parent); ':' is a drive or a stream; < > " | ? * and control
// characters are never part of a name.
bool holds_on_windows(std::wstring_view part) {
  if (part.empty() || part.back() == L'.' || part.back() == L' ') return false;
  for (wchar_t c : part) {
    if (c < 0x20 || c == 0x7f ||
        std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) {
      return false;
    }
  }
  return !is_device_name(part);
}

}  // namespace

std::wstring exe_dir() {
  const std::wstring path = exe_path();
  const size_t slash = path.rfind(kPathSeparator);
  if (slash == std::wstring::npos) return {};
  return slash == 0 ? std::wstring(1, kPathSeparator) : path.substr(0, slash);
}

std::wstring exe_name() {
  const std::wstring path = exe_path();
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool is_absolute_path(std::wstring_view path) {
  return is_absolute(path);
}

std::vector<std::wstring_view> path_components(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || separates(path, path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::wstring join(std::wstring_view folder, std::wstring_view name) {
  std::wstring tail(name);
  std::replace_if(tail.begin(), tail.end(), is_separator, kPathSeparator);
  const size_t first = tail.find_first_not_of(kPathSeparator);
  tail.erase(0, first == std::wstring::npos ? tail.size() : first);
  std::wstring out(folder);
  while (out.size() > 1 && out.back() == kPathSeparator) out.pop_back();
  if (tail.empty()) return out;
  if (out.empty()) return tail;
  if (out.back() != kPathSeparator) out += kPathSeparator;
  return out + tail;
}

size_t last_separator(std::wstring_view path) {
  return last_separator_of(path);
}

size_t last_separator(std::string_view path) {
  return last_separator_of(path);
}

std::wstring sanitize_relative(std::wstring_view name) {
  if (name.empty() || is_separator(name.front())) return {};
  std::wstring out;
  for (std::wstring_view part : path_components(name)) {
    if (part == L".") continue;
    if (!holds_on_windows(part)) return {};
    if (!out.empty()) out += kPathSeparator;
    out += part;
  }
  return out;
}

}  // namespace host
