/*
 * Formats printf-style entries and appends them to a file named after the current day. Both Print
 * overloads drop entries below the threshold, format the message and hand it to Write, which takes
 * lock_, changes the file when the day changes, builds the header, enciphers where required and
 * flushes. The threshold is atomic and read without the lock, while Write uses the file, the
 * current day and the scramble flag under it. Setting a level also starts a cleanup of old files.
 */
#include "kx_common/log/logger.h"

#include <cstdarg>
#include <ctime>
#include <cwchar>
#include <optional>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/system.h"
#include "host/text.h"
#include "kx_build_settings.h"

// Null until enable_file_log installs a logger; the KX_LOG macros test for that, so earlier
// statements write nothing.
Logger* g_logger = nullptr;

namespace {

namespace oh = kx_common::other_helper;

// The whole dated path must fit a buffer of 255 UTF-16 units with its terminator.
constexpr size_t kMaxLogPathUnits = 254;

// The names from INFO to FATAL are padded to five characters, which keeps the columns of the
// header aligned.
const char* level_name(int32_t level) {
  switch (level) {
    case LOG_LEVEL_INFO:
      return " INFO";
    case LOG_LEVEL_DEBUG:
      return "DEBUG";
    case LOG_LEVEL_WARN:
      return " WARN";
    case LOG_LEVEL_ERROR:
      return "ERROR";
    case LOG_LEVEL_FATAL:
      return "FATAL";
    case LOG_LEVEL_OFF:
      return " OFF ";
    case LOG_LEVEL_ALL:
      return "ALL";
    default:
      return "NO_LEVEL";
  }
}

// Measured first, then formatted into a buffer of exactly that size.
std::optional<std::string> format_narrow(const char* format, va_list args) {
  // A va_list can be walked only once, so measuring uses a copy and leaves args for the real pass.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return std::nullopt;
  std::string text(static_cast<size_t>(length), '\0');
  // The extra unit is for the terminator, which lands on the string's own closing null.
  if (std::vsnprintf(text.data(), text.size() + 1, format, args) != length) return std::nullopt;
  return text;
}

// vswprintf cannot measure, so the buffer grows until the text fits. It fails the same way on a
// conversion error, hence the modest ceiling.
std::optional<std::wstring> format_wide(const wchar_t* format, va_list args) {
  constexpr size_t kMaxUnits = size_t{1} << 20;
  // Tries 256, 512 and so on up to 1,048,576 units, each time with a fresh copy of the arguments;
  // a longer text yields nullopt and the entry is dropped.
  for (size_t size = 256; size <= kMaxUnits; size *= 2) {
    std::vector<wchar_t> buffer(size);
    va_list attempt;
    va_copy(attempt, args);
    const int length = std::vswprintf(buffer.data(), size, format, attempt);
    va_end(attempt);
    if (length >= 0) return std::wstring(buffer.data(), static_cast<size_t>(length));
  }
  return std::nullopt;
}

// Only a backslash separates here: the logger was made for the compiler paths of its home system.
std::string_view after_last_backslash(std::string_view file) {
  // "src\a.cpp" becomes "a.cpp", while "src/a.cpp" stays whole.
  const size_t cut = file.rfind('\\');
  return cut == std::string_view::npos ? file : file.substr(cut + 1);
}

// The file was a text-mode stream once: every "\n" reaches the disk as CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

Logger::Logger(const std::wstring& module_name, const std::wstring& path_prefix)
    : module_name_(module_name), path_prefix_(path_prefix) {}

Logger::~Logger() {
  if (file_ != nullptr) std::fclose(file_);
}

LogTime Logger::Now() const {
  return kx_log_detail::local_now();
}

void Logger::Print(int32_t level, const char* file, const char* function, int line,
                   const char* format, ...) {
  // INFO (10000) ranks below DEBUG (20000) here, so the initial DEBUG threshold drops INFO
  // entries.
  if (level < threshold_.load(std::memory_order_relaxed) || format == nullptr) return;
  va_list args;
  va_start(args, format);
  std::optional<std::string> message = format_narrow(format, args);
  va_end(args);
  if (!message) return;
  Write(level, file ? file : "", function ? function : "", line, *message);
}

void Logger::Print(int32_t level, const wchar_t* file, const wchar_t* function, int line,
                   const wchar_t* format, ...) {
  if (level < threshold_.load(std::memory_order_relaxed) || format == nullptr) return;
  va_list args;
  va_start(args, format);
  std::optional<std::wstring> message = format_wide(format, args);
  va_end(args);
  if (!message) return;
  std::string narrow = oh::wide_to_ansi(*message);
  if (narrow.empty() && !message->empty()) return;  // not convertible: drop, do not blank it
  Write(level, oh::wide_to_ansi(file), oh::wide_to_ansi(function), line, narrow);
}

void Logger::Write(int32_t level, std::string_view file, const std::string& function, int line,
                   const std::string& message) {
  try {
    const std::string reduced_file(after_last_backslash(file));
    const LogTime now = Now();
    std::lock_guard<std::mutex> hold(lock_);
    // current_day_ starts at 0, which is no day of a month, so the first entry opens the file.
    // With an empty prefix no file is ever opened.
    if (!path_prefix_.empty() && now.day != current_day_) OpenFileForDay(now);
    if (file_ == nullptr) return;

    const std::string header = oh::string_format(
        "[%s][%s][%04d/%02d/%02d %02d:%02d:%02d.%03ld][tid%7ld][%s][%s][%d]",
        oh::wide_to_ansi(module_name_).c_str(), level_name(level), now.year, now.month, now.day,
        now.hour, now.minute, now.second, now.millisecond,
        static_cast<long>(host::current_thread_id()), reduced_file.c_str(), function.c_str(), line);
    if (header.empty()) return;
    // Plain text needs both the ALL threshold and no scrambling; at any other level entries are
    // enciphered even if EnableScramble was never called.
    const bool plain = threshold_.load(std::memory_order_relaxed) == LOG_LEVEL_ALL && !scramble_;
    // The two parts are enciphered separately and joined by "-", the layout decode_log_line splits
    // again; a change here has to be made there too.
    const std::string text = plain ? header + " " + message
                                   : oh::encrypt_text(header, kx_build::kLogKey) + "-" +
                                         oh::encrypt_text(message, kx_build::kLogKey);
    const std::string bytes = with_crlf(text + "\n");
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    // Flushed after each entry, so that what was logged before a crash has already left the
    // process's buffer.
    std::fflush(file_);
  } catch (...) {
    // A failed entry is dropped; the lock is released by its guard.
  }
}

// Expects lock_ to be held, as Write does.
void Logger::OpenFileForDay(const LogTime& now) {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Stored before the open is tried, so a failed open is not repeated for each entry but only once
  // the day changes.
  current_day_ = now.day;
  // A prefix ending in "launcher_log" gives "launcher_log20240305.txt" on 5 March 2024;
  // clean_log_folder reads the date back from this form.
  const std::wstring path =
      oh::string_format(L"%ls%04d%02d%02d.txt", path_prefix_.c_str(), now.year, now.month, now.day);
  // A longer path never had a file: the entries of that day are dropped.
  if (path.empty() || host::utf16_units(path) > kMaxLogPathUnits) return;
  // Append mode lets a restart on the same day continue the file; binary mode keeps the CR LF from
  // with_crlf untouched.
  file_ = host::open_file(path, "ab");
}

void Logger::SetLevel(int32_t level) {
  std::lock_guard<std::mutex> hold(lock_);
  threshold_.store(level, std::memory_order_relaxed);
  // Runs with lock_ held, and std::mutex is not recursive: nothing in the cleanup may log through
  // this logger, or it would deadlock.
  clean_old_logs(nullptr, nullptr);
}

// Matches the exact lowercase keyword. An unknown one changes nothing and starts no cleanup.
void Logger::SetLevelByName(const std::wstring& keyword) {
  static const struct {
    const wchar_t* keyword;
    int32_t level;
  } kLevels[] = {
      {L"off", LOG_LEVEL_OFF},   {L"fatal", LOG_LEVEL_FATAL}, {L"error", LOG_LEVEL_ERROR},
      {L"warn", LOG_LEVEL_WARN}, {L"debug", LOG_LEVEL_DEBUG}, {L"info", LOG_LEVEL_INFO},
      {L"all", LOG_LEVEL_ALL},
  };
  for (const auto& entry : kLevels) {
    if (keyword == entry.keyword) {
      SetLevel(entry.level);
      return;
    }
  }
}

void Logger::EnableScramble() {
  // scramble_ is a plain bool that Write reads under the same lock.
  std::lock_guard<std::mutex> hold(lock_);
  scramble_ = true;
}

namespace kx_log_detail {

LogTime local_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // Fills the caller's own struct, unlike localtime with its shared buffer, so threads can log at
  // once.
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
  return LogTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,        local.tm_hour,
                 local.tm_min,         local.tm_sec,     static_cast<long>(ms)};
}

}  // namespace kx_log_detail
