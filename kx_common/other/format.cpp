// printf formatting into new strings, byte-wise case mapping and small text operations.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include "kx_common/other/other.h"

namespace kx_common::other_helper {

std::string string_format(const char* format, ...) {
  if (format == nullptr) return {};
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string result;
  if (length > 0) {
    result.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<size_t>(length));
  }
  va_end(args);
  return result;
}

// vswprintf cannot measure its output, so the text is formatted into a buffer that grows until
// it fits; the result is the same as measuring first.
std::wstring string_format(const wchar_t* format, ...) {
  if (format == nullptr) return {};
  constexpr size_t kMaxUnits = size_t{1} << 20;  // far beyond any path or log line
  std::wstring result;
  for (size_t size = 256; size <= kMaxUnits; size *= 2) {
    result.resize(size);
    va_list args;
    va_start(args, format);
    const int length = std::vswprintf(result.data(), size, format, args);
    va_end(args);
    // -1 says either "too small" or a format error; a text that fit is shorter than the buffer.
    if (length >= 0 && static_cast<size_t>(length) < size) {
      result.resize(static_cast<size_t>(length));
      return result;
    }
  }
  return {};
}

namespace {

std::string map_bytes(const char* text, bool upper) {
  std::string result = text == nullptr ? std::string() : std::string(text);
  for (char& c : result) {
    const int byte = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(byte) : std::tolower(byte));
  }
  return result;
}

}  // namespace

std::string to_lower(const char* text) {
  return map_bytes(text, false);
}

std::string to_upper(const char* text) {
  return map_bytes(text, true);
}

std::wstring substring_between(const std::wstring& text, const wchar_t* begin_marker,
                               const wchar_t* end_marker) {
  if (begin_marker == nullptr) return {};
  const size_t begin = text.find(begin_marker);
  if (begin == std::wstring::npos) return {};
  std::wstring rest = text.substr(begin + std::wcslen(begin_marker));
  if (end_marker == nullptr) return rest;
  const size_t end = rest.find(end_marker);
  if (end == std::wstring::npos) return {};
  rest.resize(end);
  return rest;
}

std::wstring random_string(size_t length) {
  static constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::wstring result;
  result.reserve(length);
  for (size_t i = 0; i < length; ++i) result.push_back(kAlphabet[std::rand() % 36]);
  return result;
}

}  // namespace kx_common::other_helper
