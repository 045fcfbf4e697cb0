#include "host/temporary_names.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "host/fs.h"
#include "host/path.h"
#include "host/system.h"
#include "host/text.h"

namespace host {
namespace {

constexpr std::string_view kTemporaryMark = ".kxtmp";

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The one place where temporary names are made.
std::string temporary_name() {
  static std::atomic<unsigned> counter{0};
  return std::string(kTemporaryMark) + std::to_string(current_process_id()) + "_" +
         std::to_string(counter++);
}

// Earlier builds put the target's name first (".<name>.kxtmp<pid>_<n>"); those are recognised
// too, so that what a killed process of theirs left is cleared as well.
ProcessId temporary_owner(std::string_view name) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (!name.starts_with('.') || mark == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos || !all_digits(rest.substr(0, underscore)) ||
      !all_digits(rest.substr(underscore + 1))) {
    return 0;
  }
  ProcessId owner = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + underscore, owner);
  return error == std::errc() ? owner : 0;
}

std::wstring temporary_path(std::wstring_view target) {
  // Beside the target, whichever separator names its folder ("C:\\app/x.dll" on Windows).
  const size_t slash = last_separator(target);
  const std::wstring_view folder =
      slash == std::wstring_view::npos ? L"." : target.substr(0, slash);
  return std::wstring(folder) + kPathSeparator + utf8_to_wide(temporary_name());
}

}  // namespace host
