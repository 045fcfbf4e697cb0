/*
 * Deletes dated log files by the date in their names, not by their file times. clean_old_logs
 * supplies the folder and the current local date; clean_log_folder does the pass and takes both as
 * arguments, so it can run against any folder and day.
 */
#include <optional>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/system.h"
#include "kx_common/log/logger.h"

namespace {

namespace oh = kx_common::other_helper;
using std::chrono::year_month_day;

// The first eight characters as an undelimited Gregorian date: yyyymmdd, year 1400-9999.
std::optional<year_month_day> read_undelimited_date(const std::string& text) {
  if (text.size() < 8) return std::nullopt;
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits[i] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const unsigned month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const unsigned day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  const year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                            std::chrono::day{day}};
  // ok() checks the day against its month and leap years: 20240229 passes, 20230229 does not.
  if (year < 1400 || !date.ok()) return std::nullopt;
  return date;
}

year_month_day local_today() {
  const LogTime now = kx_log_detail::local_now();
  return year_month_day{std::chrono::year{now.year},
                        std::chrono::month{static_cast<unsigned>(now.month)},
                        std::chrono::day{static_cast<unsigned>(now.day)}};
}

}  // namespace

void clean_old_logs(oh::ModuleHandle module, const wchar_t* word) {
  const std::wstring folder =
      host::join(oh::get_module_dir(module), L"lg_log") + host::kPathSeparator;
  host::debug_output(folder);
  kx_log_detail::clean_log_folder(folder, word, local_today());
}

namespace kx_log_detail {

void clean_log_folder(const std::wstring& folder, const wchar_t* word, year_month_day today) {
  const wchar_t* marker = word != nullptr ? word : L"log";
  std::vector<std::wstring> files;
  oh::list_files(folder, files, false, L".txt", true);
  for (const std::wstring& path : files) {
    const std::wstring date_text = oh::substring_between(oh::get_file_name(path), marker, L".");
    // A name without text between marker and dot is merely skipped, unlike one whose text is no
    // date.
    if (date_text.empty()) continue;
    const std::optional<year_month_day> date = read_undelimited_date(oh::wide_to_ansi(date_text));
    // Not a date: the whole pass ends here; the rest waits for the next one.
    if (!date) return;
    // Counted in calendar days across month ends: on 2024-03-01 the file of 20240228 has age 2 and
    // stays, that of 20240227 has age 3 and goes. Tomorrow's date gives -1 and goes too.
    const auto age = (std::chrono::sys_days{today} - std::chrono::sys_days{*date}).count();
    if (age > 2 || age < 0) host::delete_file(path);
  }
}

}  // namespace kx_log_detail
