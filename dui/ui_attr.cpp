/*
 * Turns the attribute texts of layouts into numbers, rectangles, sizes, colours and name-value
 * pairs. Nothing reports an error: unreadable text yields a fallback, zeros or a shorter list.
 * Integers, rectangles and sizes go through next_number, which advances the caller's position so
 * that repeated calls walk along a list; colours and attribute lists have scanners of their own.
 */
#include "dui/ui_attr.h"

#include <cwctype>

namespace DuiLib::attr {

namespace {

// Reads an optionally signed decimal at pos and moves pos past it and one separator.
bool next_number(std::wstring_view text, size_t& pos, int& out) {
  while (pos < text.size() && std::iswspace(text[pos])) ++pos;
  bool negative = pos < text.size() && text[pos] == L'-';
  if (negative) ++pos;
  size_t start = pos;
  long long value = 0;
  while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
    if (value < 1000000000LL) value = value * 10 + (text[pos] - L'0');
    ++pos;
  }
  // Text without a digit, such as "-" alone, fails and leaves out as the caller set it.
  if (pos == start) return false;
  out = static_cast<int>(negative ? -value : value);
  while (pos < text.size() && (std::iswspace(text[pos]) || text[pos] == L',')) ++pos;
  return true;
}

}  // namespace

int to_int(std::wstring_view text, int fallback) {
  size_t pos = 0;
  int value = 0;
  return next_number(text, pos, value) ? value : fallback;
}

bool to_bool(std::wstring_view text) {
  return text == L"true";
}

RECT to_rect(std::wstring_view text) {
  int v[4] = {0, 0, 0, 0};
  size_t pos = 0;
  // Reading stops at the first missing number: "5,6" gives {5, 6, 0, 0}, whose first two fields
  // to_size takes.
  for (int& n : v)
    if (!next_number(text, pos, n)) break;
  return RECT{v[0], v[1], v[2], v[3]};
}

SIZE to_size(std::wstring_view text) {
  RECT r = to_rect(text);
  return SIZE{r.left, r.top};
}

DWORD to_color(std::wstring_view text) {
  if (text.starts_with(L"#"))
    text.remove_prefix(1);
  else if (text.starts_with(L"0x") || text.starts_with(L"0X"))
    text.remove_prefix(2);
  DWORD value = 0;
  size_t digits = 0;
  for (wchar_t c : text) {
    int d = (c >= L'0' && c <= L'9')   ? c - L'0'
            : (c >= L'a' && c <= L'f') ? c - L'a' + 10
            : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                       : -1;
    // A ninth digit is refused before the shift could push the first one out of the 32 bits.
    if (d < 0 || digits == 8) return 0;
    value = (value << 4) | static_cast<DWORD>(d);
    ++digits;
  }
  // Six digits carry no alpha, so "#FF8000" becomes 0xFFFF8000; eight keep their own, and any
  // other count gives 0.
  if (digits == 6) value |= 0xFF000000u;
  return (digits == 6 || digits == 8) ? value : 0;
}

std::vector<std::pair<CDuiString, CDuiString>> split_list(std::wstring_view list) {
  std::vector<std::pair<CDuiString, CDuiString>> out;
  size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && std::iswspace(list[pos])) ++pos;
    size_t eq = list.find(L'=', pos);
    if (eq == std::wstring_view::npos) break;
    // Blanks may stand on either side of "=".
    size_t open = eq + 1;
    while (open < list.size() && std::iswspace(list[open])) ++open;
    if (open >= list.size()) break;
    wchar_t quote = list[open];
    if (quote != L'"' && quote != L'\'') break;
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    size_t end = list.find(quote, open + 1);
    if (end == std::wstring_view::npos) break;
    std::wstring_view name = list.substr(pos, eq - pos);
    while (!name.empty() && std::iswspace(name.back())) name.remove_suffix(1);
    out.emplace_back(CDuiString(name), CDuiString(list.substr(open + 1, end - open - 1)));
    pos = end + 1;
  }
  return out;
}

}  // namespace DuiLib::attr
