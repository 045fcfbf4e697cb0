#include "host/text.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(TextTest, Utf8RoundTripsEveryPlane) {
  const std::wstring wide = L"A\u00e9\u4e2d\U0001F600\u007f\u0080\u07ff\u0800\uffff\U00010000";
  const std::string utf8 = host::wide_to_utf8(wide);
  EXPECT_EQ(utf8,
            "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"
            "\xF0\x90\x80\x80");
  EXPECT_EQ(host::utf8_to_wide(utf8), wide);
  EXPECT_TRUE(host::is_valid_utf8(utf8));
  // An embedded NUL is text like any other.
  EXPECT_EQ(host::utf8_to_wide("a\0b"s), L"a\0b"s);
}

TEST(TextTest, InvalidUtf8GivesEmpty) {
  const std::string cases[] = {
      "\x80",              // lone continuation byte
      "\xC3",              // truncated sequence
      "abc\xE4\xB8",       // truncated at the end
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xFF",              // never a lead byte
      "\xD6\xD0\xCE\xC4",  // GB18030 bytes for two Chinese characters
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_FALSE(host::is_valid_utf8(bytes));
    EXPECT_EQ(host::utf8_to_wide(bytes), L"");
  }
}

TEST(TextTest, InvalidWideGivesEmpty) {
  // Lone surrogates in either width of wchar_t; values past U+10FFFF exist only in 32 bits.
  std::vector<std::wstring> cases = {
      L"ok"s + static_cast<wchar_t>(0xD800),  // a high surrogate at the end
      L"ok"s + static_cast<wchar_t>(0xDFFF),  // a low one alone
      L"o"s + static_cast<wchar_t>(0xDC00) + static_cast<wchar_t>(0xD800) + L"k",  // wrong order
  };
  if constexpr (sizeof(wchar_t) == 4) {
    cases.push_back(L"ok"s + static_cast<wchar_t>(0x110000));
    cases.push_back(L"ok"s + static_cast<wchar_t>(-1));
  }
  for (const std::wstring& text : cases) {
    EXPECT_EQ(host::wide_to_utf8(text), "");
    EXPECT_EQ(host::wide_to_utf16le(text), "");
    EXPECT_EQ(host::wide_to_gb18030(text), "");
  }
}

TEST(TextTest, Gb18030DecodesAndEncodes) {
  // "中文ABC": the two-byte part, which is code page 936 too.
  const std::string bytes =
      "\xD6\xD0\xCE\xC4"
      "ABC";
  const std::wstring wide = L"\u4e2d\u6587ABC";
  EXPECT_EQ(host::gb18030_to_wide(bytes), wide);
  EXPECT_EQ(host::wide_to_gb18030(wide), bytes);
  EXPECT_EQ(host::gb18030_to_wide("\xD6"), L"");  // truncated double-byte character
}

TEST(TextTest, Gb18030BeyondCodePage936) {
#ifdef _WIN32
  // Windows has GB18030 as code page 54936; Wine 8 has only 936, its two-byte part.
  if (!IsValidCodePage(54936)) GTEST_SKIP() << "no code page 54936 on this system";
#endif
  // "€" (two bytes other than 936's) and U+1F600 (a four-byte GB18030 sequence).
  const std::string bytes =
      "\xA2\xE3"
      "\x94\x39\xFC\x36";
  const std::wstring wide = L"\u20ac\U0001F600";
  EXPECT_EQ(host::gb18030_to_wide(bytes), wide);
  EXPECT_EQ(host::wide_to_gb18030(wide), bytes);
  EXPECT_EQ(host::gb18030_to_wide("\x81\x30"), L"");  // truncated four-byte sequence
}

TEST(TextTest, Utf16LeWithPairs) {
  const std::wstring wide = L"a\u4e2d\U0001F600";
  const std::string bytes = "a\0\x2d\x4e\x3d\xd8\x00\xde"s;
  EXPECT_EQ(host::wide_to_utf16le(wide), bytes);
  EXPECT_EQ(host::utf16le_to_wide(bytes), wide);
  EXPECT_EQ(host::utf16le_to_wide(bytes + "x"), wide);  // odd trailing byte ignored
  EXPECT_EQ(host::utf16le_to_wide("\x3d\xd8"s), L"");   // lone high surrogate at the end
  EXPECT_EQ(host::utf16le_to_wide("\x00\xde"
                                  "a\0"s),
            L"");  // lone low surrogate
  EXPECT_EQ(host::utf16le_to_wide("\x3d\xd8"
                                  "a\0"s),
            L"");  // high surrogate without its pair
}

TEST(TextTest, Utf16UnitsAndPrefixNeverSplitAPair) {
  const std::wstring text = L"ab\U0001F600c";
  EXPECT_EQ(host::utf16_units(text), 5u);
  struct Case {
    size_t max_units;
    std::wstring_view prefix;
  } cases[] = {{0, L""}, {2, L"ab"}, {3, L"ab"}, {4, L"ab\U0001F600"}, {9, text}};
  for (const Case& c : cases) {
    EXPECT_EQ(host::utf16_prefix(text, c.max_units), c.prefix) << c.max_units;
  }
}

TEST(TextTest, CaseFoldingComparesAsWindows) {
  // Each pair is compared as two wide texts and as a UTF-8 text (a folder entry) against a wide
  // one.
  const struct Case {
    std::wstring_view a, b;
    bool equal;
  } cases[] = {
      {L"Config.INI", L"config.ini", true},
      {L"\u00c9t\u00e9", L"\u00e9T\u00c9", true},  // Latin-1 accents
      {L"\u0416", L"\u0436", true},                // Cyrillic
      {L"\U0001F600x", L"\U0001F600X", true},      // four-byte UTF-8
      {L"config", L"configs", false},
      {L"configs", L"config", false},
      {L"a", L"b", false},
      {L"[", L"{", false},  // only letters fold, not neighbouring ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::equal_no_case(c.a, c.b), c.equal) << host::wide_to_utf8(c.a);
    EXPECT_EQ(host::equal_no_case_utf8(host::wide_to_utf8(c.a), c.b), c.equal)
        << host::wide_to_utf8(c.a);
  }
  EXPECT_FALSE(host::equal_no_case_utf8("\xC3", L"\u00c3"));  // a cut sequence
  EXPECT_FALSE(
      host::equal_no_case_utf8("a\xFF"
                               "b",
                               L"a\u00ffb"));  // not UTF-8 at all
  EXPECT_EQ(host::fold_case(L"abc\u00e9\u4e2d"), L"ABC\u00c9\u4e2d");
}

}  // namespace
