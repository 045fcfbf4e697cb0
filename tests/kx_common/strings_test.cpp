// Conversions, formatting and small text operations.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

// The emoji lies outside the 16-bit range: one wchar_t on Linux, a surrogate pair on Windows, and
// four UTF-8 bytes either way. The ANSI expectations equal the UTF-8 bytes, so they hold only
// where the ANSI code page is UTF-8.
TEST(Conversions, RoundTripNonAsciiText) {
  const std::wstring wide = L"Config\\\u914d\u7f6e \u00e9 \U0001F600";
  const std::string utf8 = "Config\\\xe9\x85\x8d\xe7\xbd\xae \xc3\xa9 \xf0\x9f\x98\x80";
  EXPECT_EQ(oh::wide_to_utf8(wide), utf8);
  EXPECT_EQ(oh::utf8_to_wide(utf8), wide);
  EXPECT_EQ(oh::wide_to_ansi(wide.c_str()), utf8);
  EXPECT_EQ(oh::ansi_to_wide(utf8.c_str()), wide);
  EXPECT_EQ(oh::ansi_to_utf8(utf8), utf8);
  EXPECT_EQ(oh::wide_to_utf8_via_ansi(wide), utf8);
}

// Building a std::string from a null pointer is undefined, so null has to be caught while it is
// still a pointer.
TEST(Conversions, NullAndEmptyInputGiveEmpty) {
  EXPECT_EQ(oh::wide_to_utf8(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(oh::utf8_to_wide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(oh::wide_to_ansi(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(oh::ansi_to_wide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(oh::ansi_to_utf8(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(oh::wide_to_utf8(std::wstring()), "");
  EXPECT_EQ(oh::wide_to_utf8_via_ansi(std::wstring()), "");
}

// Wide text ends at its first NUL; a narrow string object converts over its whole length.
TEST(Conversions, EmbeddedNulRules) {
  // The explicit length 5 keeps the NUL and "cd" in the object; without it the constructor itself
  // would stop at "ab" and the test would prove nothing.
  EXPECT_EQ(oh::wide_to_utf8(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(oh::wide_to_ansi(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(oh::utf8_to_wide(std::string("ab\0cd", 5)), std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(oh::utf8_to_wide("ab\0cd"), L"ab");
}

TEST(Conversions, InvalidInputGivesEmpty) {
  // One bad byte discards the whole text: the valid "ok" before it is not returned.
  EXPECT_EQ(oh::utf8_to_wide(std::string("ok\xff")), L"");
  // 0xC3 opens a two-byte sequence whose second byte never comes.
  EXPECT_EQ(oh::ansi_to_utf8(std::string("\xc3")), "");
  // 0xD800 is the first half of a surrogate pair, which has no UTF-8 form on its own.
  EXPECT_EQ(oh::wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "");
}

TEST(StringFormat, NarrowAndWide) {
  EXPECT_EQ(oh::string_format("scene[%d]code[%d]desc[%s]", 1002, -3, "x"),
            "scene[1002]code[-3]desc[x]");
  // %ls means a wide string on both platforms, whereas %s in a wide format differs between them.
  EXPECT_EQ(oh::string_format(L"%ls=%u %x", L"\u914d", 7u, 255u), L"\u914d=7 ff");
  EXPECT_EQ(oh::string_format("%s", ""), "");
  EXPECT_EQ(oh::string_format(L"%ls", L""), L"");
}

// Output far beyond any fixed buffer comes out whole.
TEST(StringFormat, LongOutput) {
  const std::string long_text(100000, 'n');
  const std::string narrow = oh::string_format("<%s|%d>", long_text.c_str(), 42);
  EXPECT_EQ(narrow, "<" + long_text + "|42>");
  const std::wstring wide_text(100000, L'\u4e2d');
  EXPECT_EQ(oh::string_format(L"<%ls|%d>", wide_text.c_str(), 42), L"<" + wide_text + L"|42>");
}

TEST(CaseMapping, AsciiLettersOnly) {
  // The bytes c3 89 are a capital É in UTF-8; full case mapping would turn them into c3 a9.
  EXPECT_EQ(oh::to_lower("AbC-9\xc3\x89"), "abc-9\xc3\x89");
  EXPECT_EQ(oh::to_upper("d41d8cd9-z"), "D41D8CD9-Z");
  EXPECT_EQ(oh::to_lower(nullptr), "");
}

TEST(SubstringBetween, Table) {
  struct Case {
    const wchar_t* text;
    const wchar_t* begin;
    const wchar_t* end;
    const wchar_t* expected;
  };
  // In the first row the text after the first "log" starts at index 12 and the next "." is at 20,
  // which leaves the eight digits.
  const Case cases[] = {
      {L"launcher_log20240131.log", L"log", L".", L"20240131"},  // first "log" wins
      {L"a[x]b[y]", L"[", L"]", L"x"},
      {L"key=value", L"=", nullptr, L"value"},  // no end marker: the rest
      {L"key=value", L"#", L".", L""},          // begin marker missing
      {L"a.b=c", L"=", L".", L""},              // end marker only before the begin marker
      {L"ab", L"b", L"", L""},                  // empty end marker ends at once
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oh::substring_between(c.text, c.begin, c.end), c.expected) << c.text;
  }
}

TEST(RandomString, AlphabetLengthAndSameSecondSeed) {
  EXPECT_EQ(oh::random_string(0), L"");
  // Retried when the second changes between the calls.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const std::wstring first = oh::random_string(64);
    const std::wstring second = oh::random_string(64);
    // An unchanged second after both calls proves that they shared it; otherwise their results may
    // rightly differ.
    if (std::time(nullptr) != before) continue;
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of(L"abcdefghijklmnopqrstuvwxyz0123456789"), std::wstring::npos);
    EXPECT_EQ(first, second);
    // Rules out one character repeated 64 times, which would pass the checks above.
    EXPECT_NE(first, std::wstring(64, first[0]));
    return;
  }
  FAIL() << "the clock changed its second during every attempt";
}
