// Text conversions. The host's ANSI code page is UTF-8, so ANSI and UTF-8 text convert alike.
#include <cwchar>

#include "host/text.h"
#include "kx_common/other/other.h"

namespace kx_common::other_helper {

namespace {

// Wide input ends at its first NUL, like the system conversion given a NUL-terminated string.
std::wstring_view up_to_nul(const std::wstring& text) {
  return std::wstring_view(text.c_str(), std::wcslen(text.c_str()));
}

std::wstring_view up_to_nul(const wchar_t* text) {
  return text == nullptr ? std::wstring_view() : std::wstring_view(text);
}

std::string_view up_to_nul(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

}  // namespace

std::string wide_to_utf8(const std::wstring& text) {
  return host::wide_to_utf8(up_to_nul(text));
}

std::string wide_to_utf8(const wchar_t* text) {
  return host::wide_to_utf8(up_to_nul(text));
}

std::wstring utf8_to_wide(const std::string& text) {
  return host::utf8_to_wide(text);
}

std::wstring utf8_to_wide(const char* text) {
  return host::utf8_to_wide(up_to_nul(text));
}

std::string wide_to_ansi(const std::wstring& text) {
  return wide_to_utf8(text);
}

std::string wide_to_ansi(const wchar_t* text) {
  return wide_to_utf8(text);
}

std::wstring ansi_to_wide(const std::string& text) {
  return utf8_to_wide(text);
}

std::wstring ansi_to_wide(const char* text) {
  return utf8_to_wide(text);
}

std::string ansi_to_utf8(const std::string& text) {
  return host::wide_to_utf8(ansi_to_wide(text));
}

std::string ansi_to_utf8(const char* text) {
  return host::wide_to_utf8(ansi_to_wide(text));
}

std::string wide_to_utf8_via_ansi(const std::wstring& text) {
  return ansi_to_utf8(wide_to_ansi(text));
}

}  // namespace kx_common::other_helper
