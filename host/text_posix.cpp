// GB18030 through iconv and case mapping through the C library's full Unicode tables.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>

#include "host/case_fold.h"
#include "host/text.h"

namespace host {
namespace {

bool is_scalar(wchar_t w) {
  if (w < 0) return false;
  const auto c = static_cast<char32_t>(w);
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// One iconv conversion of a whole input; "" when iconv rejects any of it.
std::string iconv_all(const char* to, const char* from, std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(input.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(input.data());
  size_t in_left = input.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  bool ok = true;
  while (in_left > 0) {
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1)) continue;
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    const size_t used = out.size() - out_left;
    out.resize(out.size() * 2);
    out_ptr = out.data() + used;
    out_left = out.size() - used;
  }
  // Flush any shift state so that a stateful encoder finishes its output.
  if (ok && iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<size_t>(-1)) ok = false;
  const size_t used = out.size() - out_left;
  iconv_close(cd);
  if (!ok) return {};
  out.resize(used);
  return out;
}

std::wstring wide_from_utf32le(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 4);
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    char32_t c = 0;
    for (int b = 3; b >= 0; --b) c = (c << 8) | static_cast<unsigned char>(bytes[i + b]);
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::string utf32le_from_wide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() * 4);
  for (wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    for (int b = 0; b < 4; ++b) out += static_cast<char>((c >> (8 * b)) & 0xFF);
  }
  return out;
}

// The C.UTF-8 locale carries the full simple case tables; "C" alone knows only ASCII.
locale_t case_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

wchar_t fold_char(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  const locale_t locale = case_locale();
  return locale != static_cast<locale_t>(0) ? static_cast<wchar_t>(towupper_l(c, locale)) : c;
}

std::string wide_to_system_ansi(std::wstring_view text) {
  return wide_to_utf8(text);
}

std::wstring gb18030_to_wide(std::string_view bytes) {
  if (bytes.empty()) return {};
  return wide_from_utf32le(iconv_all("UTF-32LE", "GB18030", bytes));
}

std::string wide_to_gb18030(std::wstring_view text) {
  for (wchar_t w : text) {
    if (!is_scalar(w)) return {};
  }
  if (text.empty()) return {};
  return iconv_all("GB18030", "UTF-32LE", utf32le_from_wide(text));
}

}  // namespace host
