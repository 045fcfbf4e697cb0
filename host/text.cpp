// Conversions between UTF-8, UTF-16 and wide text for either width of wchar_t: UTF-32 on Linux,
// UTF-16 (pairs for characters past U+FFFF) on Windows.
#include "host/text.h"

#include <algorithm>
#include <cctype>
#include <type_traits>

#include "host/case_fold.h"

namespace host {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
// Where this is false, a character is one unit and surrogate pairs are neither joined nor made in
// wide text.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

bool is_high_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

char32_t unit_value(wchar_t w) {
  // A negative 32-bit wchar_t is no character; as char32_t it lands past U+10FFFF.
  return static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w));
}

// Reads the character at text[pos] (two units for a UTF-16 pair); returns the units it takes, 0
// when it is no character (a lone surrogate, a value past U+10FFFF).
size_t decode_wide(std::wstring_view text, size_t pos, char32_t& out) {
  out = unit_value(text[pos]);
  if (kWideIsUtf16 && is_high_surrogate(out) && pos + 1 < text.size() &&
      is_low_surrogate(unit_value(text[pos + 1]))) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    out = 0x10000 + ((out - 0xD800) << 10) + (unit_value(text[pos + 1]) - 0xDC00);
    return 2;
  }
  // A high surrogate that found no partner above ends here too and is refused.
  return out > kMaxCodePoint || is_surrogate(out) ? 0 : 1;
}

// The wide units of one character; returns their count.
size_t encode_wide(char32_t c, wchar_t (&units)[2]) {
  if (kWideIsUtf16 && c >= 0x10000) {
    // The reverse of decode_wide: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
    // and lower ten bits 0x200 give DE00.
    units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
  }
  units[0] = static_cast<wchar_t>(c);
  return 1;
}

void append_wide(std::wstring& out, char32_t c) {
  wchar_t units[2] = {};
  out.append(units, encode_wide(c, units));
}

// Decodes one UTF-8 sequence at text[pos]; returns its length, 0 when it is invalid (overlong
// forms, surrogates and values past U+10FFFF included).
size_t decode_utf8(std::string_view text, size_t pos, char32_t& out) {
  // Callers must keep pos inside the text; only the bytes after this one are checked against its
  // end.
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 0;
  // The smallest value that needs the sequence's length. C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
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
    // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    out = (out << 6) | (next & 0x3F);
  }
  if (out < min || out > kMaxCodePoint || is_surrogate(out)) return 0;
  return length;
}

// Does no checking of its own: the caller passes a character that decode_wide has accepted.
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

size_t utf16_width(char32_t c) {
  return c >= 0x10000 ? 2 : 1;
}

}  // namespace

std::string trim_space(std::string_view text) {
  // The cast matters: isspace is undefined for negative values, which bytes from 0x80 up are where
  // char is signed.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool is_valid_utf8(std::string_view text) {
  char32_t c = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = decode_utf8(text, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// All or nothing: one bad unit makes the whole result empty, so a caller cannot tell bad text from
// empty text by the result alone.
std::string wide_to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t c = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t units = decode_wide(text, pos, c);
    if (units == 0) return {};
    append_utf8(out, c);
    pos += units;
  }
  return out;
}

// Fails like wide_to_utf8: one invalid sequence empties the whole result.
std::wstring utf8_to_wide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  char32_t c = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = decode_utf8(text, pos, c);
    if (length == 0) return {};
    append_wide(out, c);
    pos += length;
  }
  return out;
}

std::wstring utf16le_to_wide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  // A high surrogate waiting for its low half. 0 can mean none because it is no surrogate itself.
  char32_t high = 0;
  // A single byte left over at the end is not read.
  for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    const char32_t unit =
        static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (high != 0) {
      // Anything but a low half after a high one makes the whole text invalid, another high half
      // included.
      if (!is_low_surrogate(unit)) return {};
      append_wide(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
    } else if (is_high_surrogate(unit)) {
      high = unit;
    } else if (is_surrogate(unit)) {
      return {};
    } else {
      out += static_cast<wchar_t>(unit);
    }
  }
  // The text ended in the middle of a pair.
  if (high != 0) return {};
  return out;
}

std::string wide_to_utf16le(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&out](char32_t unit) {
    // Low byte first: U+20AC becomes AC 20.
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  char32_t c = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t units = decode_wide(text, pos, c);
    if (units == 0) return {};
    if (c < 0x10000) {
      put(c);
    } else {
      // The pair is made by hand because c is a whole character here, whatever the width of
      // wchar_t.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    pos += units;
  }
  return out;
}

// Counts without checking: text that wide_to_utf16le refuses still gets a number here.
size_t utf16_units(std::wstring_view text) {
  if constexpr (kWideIsUtf16) return text.size();
  size_t units = 0;
  for (wchar_t w : text) units += utf16_width(unit_value(w));
  return units;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (max_bytes >= text.size()) return text;
  // Steps back from the limit to the start of a character. For 61 E2 82 AC and a limit of 3, the
  // cut moves from AC over 82 to E2 and leaves just 61.
  size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::wstring_view utf16_prefix(std::wstring_view text, size_t max_units) {
  size_t units = 0;
  size_t count = 0;  // wide units taken
  while (count < text.size()) {
    char32_t c = 0;
    // A unit that is no character counts as one, so the loop moves on past it instead of stopping.
    const size_t taken = std::max<size_t>(decode_wide(text, count, c), 1);
    const size_t width = taken == 2 ? 2 : utf16_width(unit_value(text[count]));
    // A character that would cross the limit is left out whole: U+1F600 with room for one unit
    // gives an empty prefix.
    if (units + width > max_units) break;
    units += width;
    count += taken;
  }
  return text.substr(0, count);
}

std::wstring fold_case(std::wstring_view text) {
  std::wstring out(text);
  // Folds unit by unit, so the length does not change.
  for (wchar_t& c : out) c = fold_char(c);
  return out;
}

bool equal_no_case(std::wstring_view a, std::wstring_view b) {
  // Folding maps one unit to one unit, so texts of different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && fold_char(a[i]) != fold_char(b[i])) return false;
  }
  return true;
}

// Decodes and compares as it goes, so no converted copy of the UTF-8 text is built. i is the place
// in the wide text, pos the one in the UTF-8 text.
bool equal_no_case_utf8(std::string_view utf8, std::wstring_view wide) {
  size_t i = 0;
  char32_t c = 0;
  wchar_t units[2] = {};
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t length = decode_utf8(utf8, pos, c);
    // Invalid UTF-8 equals nothing, even when all before it matched.
    if (length == 0) return false;
    const size_t count = encode_wide(c, units);
    for (size_t k = 0; k < count; ++k) {
      const wchar_t w = units[k];
      if (i == wide.size()) return false;
      if (w != wide[i] && fold_char(w) != fold_char(wide[i])) return false;
      ++i;
    }
    pos += length;
  }
  // Units left over mean that the UTF-8 text was only a prefix of the wide one.
  return i == wide.size();
}

}  // namespace host
