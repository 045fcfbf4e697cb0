// The program's own file and case resolution on Linux file systems, which compare names exactly.
#include "host/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "host/kernel_files.h"
#include "host/text.h"

namespace host {
namespace {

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

}  // namespace

std::wstring exe_path() {
  // Read once, as Windows keeps the name a program was started under: a start asks for it some
  // twenty times, and the updater copy removes its own file while it runs.
  static const std::wstring path = utf8_to_wide(read_kernel_link("/proc/self/exe"));
  return path;
}

std::wstring resolve_case(std::wstring_view path) {
  if (path.empty()) return {};
  const std::vector<std::wstring_view> parts = path_components(path);
  std::vector<std::string> exact;
  std::vector<size_t> ends;  // where each component ends in as_given
  std::string as_given = is_absolute_path(path) ? "/" : "";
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
    resolved = known > 0 ? as_given.substr(0, ends[known - 1]) : is_absolute_path(path) ? "/" : "";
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
  const bool trailing = path.back() == L'/' || (path.back() == L'\\' && !is_absolute_path(path));
  if (trailing && !resolved.empty() && resolved.back() != '/') {
    resolved += '/';
  }
  return utf8_to_wide(resolved);
}

std::string native_path(std::wstring_view path) {
  return wide_to_utf8(resolve_case(path));
}

}  // namespace host
