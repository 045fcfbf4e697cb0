#include "host/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>

namespace host {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

bool is_scalar(wchar_t w) {
  if (w < 0) return false;
  const auto c = static_cast<char32_t>(w);
  return c <= kMaxCodePoint && !is_surrogate(c);
}

// Decodes one UTF-8 sequence at text[pos]; returns its length, 0 when it is invalid (overlong
// forms, surrogates and values past U+10FFFF included).
size_t decode_utf8(std::string_view text, size_t pos, char32_t& out) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, out = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, out = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, out = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    out = (out << 6) | (next & 0x3F);
  }
  if (out < min || out > kMaxCodePoint || is_surrogate(out)) return 0;
  return length;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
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

wchar_t fold_char(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  const locale_t locale = case_locale();
  return locale != static_cast<locale_t>(0) ? static_cast<wchar_t>(towupper_l(c, locale)) : c;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  char32_t c = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = decode_utf8(text, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string wide_to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    if (!is_scalar(w)) return {};
    append_utf8(out, static_cast<char32_t>(w));
  }
  return out;
}

std::wstring utf8_to_wide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  char32_t c = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = decode_utf8(text, pos, c);
    if (length == 0) return {};
    out += static_cast<wchar_t>(c);
    pos += length;
  }
  return out;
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

std::wstring utf16le_to_wide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  char32_t high = 0;
  for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    const char32_t unit =
        static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (high != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) return {};
      out += static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
    } else if (is_surrogate(unit)) {
      return {};
    } else {
      out += static_cast<wchar_t>(unit);
    }
  }
  if (high != 0) return {};
  return out;
}

std::string wide_to_utf16le(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&out](char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  for (wchar_t w : text) {
    if (!is_scalar(w)) return {};
    const auto c = static_cast<char32_t>(w);
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

size_t utf16_units(std::wstring_view text) {
  size_t units = 0;
  for (wchar_t w : text) units += static_cast<char32_t>(w) >= 0x10000 ? 2 : 1;
  return units;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (max_bytes >= text.size()) return text;
  size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::wstring_view utf16_prefix(std::wstring_view text, size_t max_units) {
  size_t units = 0;
  size_t count = 0;
  for (wchar_t w : text) {
    const size_t width = static_cast<char32_t>(w) >= 0x10000 ? 2 : 1;
    if (units + width > max_units) break;
    units += width;
    ++count;
  }
  return text.substr(0, count);
}

std::wstring fold_case(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = fold_char(c);
  return out;
}

bool equal_no_case(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && fold_char(a[i]) != fold_char(b[i])) return false;
  }
  return true;
}

bool equal_no_case_utf8(std::string_view utf8, std::wstring_view wide) {
  size_t i = 0;
  char32_t c = 0;
  for (size_t pos = 0; pos < utf8.size(); ++i) {
    const size_t length = decode_utf8(utf8, pos, c);
    if (length == 0 || i == wide.size()) return false;
    const auto w = static_cast<wchar_t>(c);
    if (w != wide[i] && fold_char(w) != fold_char(wide[i])) return false;
    pos += length;
  }
  return i == wide.size();
}

}  // namespace host
