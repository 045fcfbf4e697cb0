// The process-wide diagnostic logger: one dated file a day in "lg_log" beside the program,
// plain or with each line's header and message enciphered under the log key.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "kx_common/other/other.h"
#include "kx_common/other/printf_format.h"

enum LogLevel : int32_t {
  LOG_LEVEL_ALL = INT32_MIN,
  LOG_LEVEL_INFO = 10000,
  LOG_LEVEL_DEBUG = 20000,
  LOG_LEVEL_WARN = 30000,
  LOG_LEVEL_ERROR = 40000,
  LOG_LEVEL_FATAL = 50000,
  LOG_LEVEL_OFF = INT32_MAX,
};

// A local time stamp as an entry carries it.
struct LogTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  long millisecond = 0;
};

class Logger {
 public:
  Logger(const std::wstring& module_name, const std::wstring& path_prefix);
  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void Print(int32_t level, const char* file, const char* function, int line, const char* format,
             ...) KX_PRINTF_FORMAT(6, 7);
  // Wide printf rules of this runtime: "%ls" for wide text arguments, "%s" for narrow ones.
  void Print(int32_t level, const wchar_t* file, const wchar_t* function, int line,
             const wchar_t* format, ...);
  void SetLevel(int32_t level);
  void SetLevelByName(const std::wstring& keyword);
  void EnableScramble();

 protected:
  // The clock of the entries; tests replace it to cross midnight.
  virtual LogTime Now() const;

 private:
  // Both Print forms end here with UTF-8 texts.
  void Write(int32_t level, std::string_view file, const std::string& function, int line,
             const std::string& message);
  void OpenFileForDay(const LogTime& now);

  std::mutex lock_;
  bool scramble_ = false;
  // Read before the lock by every entry, so that dropped entries cost no locking.
  std::atomic<int32_t> threshold_ = LOG_LEVEL_DEBUG;
  FILE* file_ = nullptr;
  int current_day_ = 0;
  std::wstring module_name_;
  std::wstring path_prefix_;
};

extern Logger* g_logger;

namespace kx_common::other_helper {
bool enable_file_log(bool readable, ModuleHandle module, bool scramble);
}  // namespace kx_common::other_helper

// Deletes the dated log files of "lg_log" beside the module that are older than two days or
// dated in the future. word null means "log".
void clean_old_logs(kx_common::other_helper::ModuleHandle module, const wchar_t* word);

// One line of a log file as a reader wants it: a scrambled line deciphered to
// "<header> <message>" (the plain layout), any other line unchanged; a trailing CR is dropped.
std::string decode_log_line(std::string_view line, std::string_view key);

// What a log line shows of a text that came from outside (a body, a list, an address, another
// program's command line): the text itself up to a few KiB, else its start followed by
// "...[N bytes]" with its whole length; control characters written as "\r", "\n", "\t" or
// "\xNN", so that the text cannot make lines of its own. Every outside text is logged through it.
std::string log_excerpt(std::string_view text);

// The qualified name of the calling function ("CoreWrapper::Run"), cut out of the compiler's
// signature text.
#define KX_FUNCTION ::kx_log_detail::QualifiedName(__PRETTY_FUNCTION__).c_str()

// One log statement: level, this file, the calling function and line, printf format.
#define KX_LOG(level, ...)                                                                     \
  do {                                                                                         \
    if (g_logger) g_logger->Print((level), __FILE_NAME__, KX_FUNCTION, __LINE__, __VA_ARGS__); \
  } while (0)
// The same with a documented function name and line, where the entry is part of the record.
#define KX_LOG_AT(level, function, line, ...)                                               \
  do {                                                                                      \
    if (g_logger) g_logger->Print((level), __FILE_NAME__, (function), (line), __VA_ARGS__); \
  } while (0)

namespace kx_log_detail {
std::string QualifiedName(const char* pretty_function);
// The local wall clock, to the millisecond.
LogTime local_now();
// The cleanup pass of clean_old_logs over one folder, against a given local date.
void clean_log_folder(const std::wstring& folder, const wchar_t* word,
                      std::chrono::year_month_day today);
}  // namespace kx_log_detail
