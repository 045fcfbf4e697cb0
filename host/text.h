// Text conversions of the host. Wide text is std::wstring (UTF-32 here); the host's "ANSI code
// page" is UTF-8. Every function reports failure by an empty result and never throws.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Exact conversions; invalid input (bad UTF-8, lone surrogates, code points past U+10FFFF) gives
// "".
std::string wide_to_utf8(std::wstring_view text);
std::wstring utf8_to_wide(std::string_view text);
bool is_valid_utf8(std::string_view text);
// Narrow text without ASCII white space at either end.
std::string trim_space(std::string_view text);

// Text in the system's ANSI code page, for the few file formats that carry it beside UTF-16 (the
// program's own narrow text is UTF-8 everywhere): UTF-8 on Linux, the code page on Windows, with
// its default character for what it cannot carry. "" for invalid text.
std::string wide_to_system_ansi(std::wstring_view text);

// GB18030 (a superset of code page 936) through iconv; "" when the bytes are not GB18030 or the
// text holds an invalid code point.
std::wstring gb18030_to_wide(std::string_view bytes);
std::string wide_to_gb18030(std::wstring_view text);

// UTF-16LE bytes (no BOM) <-> wide text; an odd trailing byte is ignored, a lone surrogate gives
// "".
std::wstring utf16le_to_wide(std::string_view bytes);
std::string wide_to_utf16le(std::wstring_view text);

// Length of the text in UTF-16 code units: the unit Windows counts buffer sizes in.
size_t utf16_units(std::wstring_view text);
// The longest prefix of text that fits into max_units UTF-16 units without splitting a pair.
std::wstring_view utf16_prefix(std::wstring_view text, size_t max_units);
// The longest prefix of UTF-8 text of at most max_bytes that ends before a character, not inside
// one: half a sequence would make the whole text invalid.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// Case folding for names that Windows compares without case: like Windows, each character is
// mapped to its simple uppercase form (Latin, Greek, Cyrillic ... alike), one to one.
std::wstring fold_case(std::wstring_view text);
bool equal_no_case(std::wstring_view a, std::wstring_view b);
// The same for a UTF-8 text against a wide one, without converting the first: folder scans compare
// every entry. Invalid UTF-8 equals nothing.
bool equal_no_case_utf8(std::string_view utf8, std::wstring_view wide);

}  // namespace host
