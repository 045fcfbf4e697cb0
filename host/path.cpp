#include "host/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "host/kernel_files.h"
#include "host/text.h"

namespace host {
namespace {

bool is_separator(wchar_t c) {
  return c == L'/' || c == L'\\';
}

template <typename Char>
bool is_absolute(std::basic_string_view<Char> path) {
  return !path.empty() && path.front() == Char(kPathSeparator);
}

// The separators of a path as last_separator describes them.
template <typename Char>
bool separates(std::basic_string_view<Char> path, Char c) {
  return c == Char('/') || (c == Char('\\') && !is_absolute(path));
}

template <typename Char>
size_t last_separator_of(std::basic_string_view<Char> path) {
  if (is_absolute(path)) return path.rfind(Char(kPathSeparator));
  const size_t backslash = path.rfind(Char('\\'));
  return backslash != std::basic_string_view<Char>::npos ? backslash : path.rfind(Char('/'));
}

std::vector<std::wstring_view> split_components(std::wstring_view path) {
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

bool exists_narrow(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An entry of the folder whose name equals the wanted one without case; the first in name order
// when several do, so the choice does not depend on directory order.
bool find_no_case(const std::string& folder, std::wstring_view wanted, std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    if (!equal_no_case_utf8(entry->d_name, wanted)) continue;
    if (!any || found > entry->d_name) found = entry->d_name;
    any = true;
  }
  closedir(dir);
  return any;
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

std::wstring exe_path() {
  // Read once, as Windows keeps the name a program was started under: a start asks for it some
  // twenty times, and the updater copy removes its own file while it runs.
  static const std::wstring path = utf8_to_wide(read_kernel_link("/proc/self/exe"));
  return path;
}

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

std::wstring join(std::wstring_view folder, std::wstring_view name) {
  std::wstring tail(name);
  std::replace(tail.begin(), tail.end(), L'\\', kPathSeparator);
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
  for (std::wstring_view part : split_components(name)) {
    if (part == L".") continue;
    if (!holds_on_windows(part)) return {};
    if (!out.empty()) out += kPathSeparator;
    out += part;
  }
  return out;
}

std::wstring resolve_case(std::wstring_view path) {
  if (path.empty()) return {};
  const std::vector<std::wstring_view> parts = split_components(path);
  std::vector<std::string> exact;
  std::vector<size_t> ends;  // where each component ends in as_given
  std::string as_given = is_absolute(path) ? "/" : "";
  for (std::wstring_view part : parts) {
    exact.push_back(wide_to_utf8(part));
    if (exact.back().empty()) return {};
    if (!as_given.empty() && as_given.back() != '/') as_given += '/';
    as_given += exact.back();
    ends.push_back(as_given.size());
  }
  // The longest beginning that exists as written: mostly the whole path, else its folder. Every
  // folder before it exists as written too, so only what follows needs a search.
  size_t known = parts.size();
  std::string resolved = as_given;
  while (known > 0 && !exists_narrow(resolved)) {
    --known;
    resolved = known > 0 ? as_given.substr(0, ends[known - 1]) : is_absolute(path) ? "/" : "";
  }
  bool missing = false;  // below a missing folder nothing can exist, so spellings stay as given
  for (size_t i = known; i < parts.size(); ++i) {
    const std::string parent = resolved;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    // The first component after the known beginning was just looked at, and is not there.
    if (missing || (i > known && exists_narrow(resolved + exact[i]))) {
      resolved += exact[i];
      continue;
    }
    std::string found;
    if (find_no_case(parent, parts[i], found)) {
      resolved += found;
    } else {
      resolved += exact[i];
      missing = true;
    }
  }
  // Keep a trailing separator: callers mark folders with it.
  if (separates(path, path.back()) && !resolved.empty() && resolved.back() != '/') {
    resolved += '/';
  }
  return utf8_to_wide(resolved);
}

std::string native_path(std::wstring_view path) {
  return wide_to_utf8(resolve_case(path));
}

}  // namespace host
