// GB18030 and case mapping through the Windows national-language calls.
#include <windows.h>

#include "host/case_fold.h"
#include "host/text.h"

namespace host {
namespace {

constexpr UINT kGb18030 = 54936;
// Code page 936 (GBK) is the part of GB18030 in two bytes; some systems (Wine among them) lack
// 54936 and have only this one.
constexpr UINT kGbk = 936;

UINT gb_code_page() {
  static const UINT page = IsValidCodePage(kGb18030) ? kGb18030 : kGbk;
  return page;
}

}  // namespace

wchar_t fold_char(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  wchar_t folded = c;
  return LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &c, 1, &folded, 1, nullptr, nullptr,
                       0) == 1
             ? folded
             : c;
}

std::string wide_to_system_ansi(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX || wide_to_utf8(text).empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring gb18030_to_wide(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const int size = static_cast<int>(bytes.size());
  const int units =
      MultiByteToWideChar(gb_code_page(), MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(gb_code_page(), MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                          units) != units) {
    return {};
  }
  return wide;
}

std::string wide_to_gb18030(std::wstring_view text) {
  // A lone surrogate is no character in any encoding.
  if (text.empty() || text.size() > INT_MAX || wide_to_utf8(text).empty()) return {};
  const int size = static_cast<int>(text.size());
  const UINT page = gb_code_page();
  // GBK cannot carry every character; its default character would stand in silently.
  BOOL defaulted = FALSE;
  BOOL* check = page == kGbk ? &defaulted : nullptr;
  const DWORD flags = page == kGbk ? WC_NO_BEST_FIT_CHARS : 0;
  const int bytes = WideCharToMultiByte(page, flags, text.data(), size, nullptr, 0, nullptr, check);
  if (bytes <= 0 || defaulted) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(page, flags, text.data(), size, out.data(), bytes, nullptr, check) !=
          bytes ||
      defaulted) {
    return {};
  }
  return out;
}

}  // namespace host
