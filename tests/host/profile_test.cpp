#include "host/profile.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace profile = host::profile;

std::wstring wide(const std::string& utf8) {
  return host::utf8_to_wide(utf8);
}

const char kRules[] =
    "; LaunchMode=9 in a comment\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "LaunchMode = 2 \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"x'\r\n"
    "OnlyOne=\"\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Empty=\r\n"
    "Long=abcdefghij\r\n"
    "Pair=ab\xF0\x9F\x98\x80"
    "c\r\n"
    "Chinese=\xE4\xB8\xAD\xE6\x96\x87\r\n"
    "\t Indented = yes\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "Int1=12abc\r\n"
    "Int2=-7\r\n"
    "Int3=0x1F\r\n"
    "Int4=abc\r\n"
    "Int5=+5\r\n"
    "Int6=\"42\"\r\n"
    "Int7=4294967297\r\n"
    "[general]\r\n"
    "Dup=from the second section\r\n"
    "Second=only in the second section\r\n"
    "[ spaced name ]\r\n"
    "k=v\r\n";

TEST(ProfileTest, ReadStringFollowsWindowsRules) {
  kx_test::TempDir dir;
  dir.Write("Config/Config.ini", kRules);
  const std::wstring file = dir.wpath() + L"/config/CONFIG.ini";
  struct Case {
    std::wstring_view section, key, fallback;
    size_t buffer;
    std::wstring_view expected;
  } cases[] = {
      {L"general", L"launchmode", L"d", 64, L"2"},      // names without case, value trimmed
      {L"GENERAL", L"QUOTED", L"", 64, L"  spaced  "},  // one pair of quotes, inside kept
      {L"General", L"Single", L"", 64, L"x"},
      {L"General", L"Mismatch", L"", 64, L"\"x'"},
      {L"General", L"OnlyOne", L"", 64, L"\""},
      {L"General", L"Dup", L"", 64, L"first"},
      {L"General", L"Empty", L"d", 64, L""},   // present and empty is not missing
      {L"General", L"Long", L"", 5, L"abcd"},  // buffer less one unit
      {L"General", L"Long", L"", 1, L""},
      {L"General", L"Long", L"", 0, L""},
      {L"General", L"Pair", L"", 4, L"ab"},  // U+1F600 takes two units and is never split
      {L"General", L"Pair", L"", 5, L"ab\U0001F600"},
      {L"General", L"Chinese", L"", 64, L"\u4e2d\u6587"},
      {L"General", L"Indented", L"", 64, L"yes"},
      {L" General ", L" Indented ", L"", 64, L"yes"},
      {L"General", L"NoEquals", L"d", 64, L"d"},
      {L"General", L"Commented", L"d", 64, L"d"},
      {L"General", L"orphan", L"d", 64, L"d"},
      {L"General", L"Second", L"d", 64, L"d"},  // a repeated section is not consulted
      {L"spaced name", L"k", L"", 64, L"v"},
      {L"General", L"missing", L"def  ", 64, L"def"},     // trailing blanks of the default go
      {L"Missing", L"LaunchMode", L"abcdef", 4, L"abc"},  // the default is cut too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.section) + L"/" + std::wstring(c.key)));
    EXPECT_EQ(profile::read_string(file, c.section, c.key, c.fallback, c.buffer), c.expected);
  }
  EXPECT_EQ(profile::read_string(dir.wpath() + L"/none.ini", L"General", L"LaunchMode", L"d", 64),
            L"d");
}

TEST(ProfileTest, ReadIntAndNarrow) {
  kx_test::TempDir dir;
  const std::wstring file = dir.Write("client.ini", kRules).wstring();
  struct Case {
    std::wstring_view key;
    int expected;
  } cases[] = {
      {L"LaunchMode", 2}, {L"Int1", 12}, {L"Int2", -7}, {L"Int3", 0},  {L"Int4", 0},
      {L"Int5", 5},       {L"Int6", 42}, {L"Int7", 1},  {L"Empty", 9}, {L"Missing", 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profile::read_int(file, L"General", c.key, 9), c.expected)
        << testing::PrintToString(std::wstring(c.key));
  }
  EXPECT_EQ(profile::read_int(dir.wpath() + L"/none.ini", L"General", L"LaunchMode", 0), 0);

  // Narrow values are in the host code page (UTF-8) and never cut inside a character.
  EXPECT_EQ(profile::read_string_narrow(file, L"General", L"Chinese", "", 64),
            "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(profile::read_string_narrow(file, L"General", L"Chinese", "", 6), "\xE4\xB8\xAD");
  EXPECT_EQ(profile::read_string_narrow(file, L"General", L"Chinese", "", 4), "\xE4\xB8\xAD");
  EXPECT_EQ(profile::read_string_narrow(file, L"General", L"Chinese", "", 3), "");
  EXPECT_EQ(profile::read_string_narrow(file, L"channel", L"userId", "abc ", 64), "abc");
}

// The same settings file in each encoding a profile may have: a write changes only the lines it
// must, in the file's own encoding and line ends.
TEST(ProfileTest, WritesKeepEncodingCommentsAndOtherLines) {
  const std::string before =
      "; channel settings\r\n"
      "[channel]\r\n"
      "from=TavrinOwe\r\n"
      "\r\n"
      "[shortcut]\r\n"
      "; written by the skin manager\r\n"
      "name=\xE5\xA1\x94\xE6\x96\x87\r\n";
  const std::string after =
      "; channel settings\r\n"
      "[channel]\r\n"
      "from=TavrinOwe\r\n"
      "version=1141\r\n"
      "\r\n"
      "[shortcut]\r\n"
      "; written by the skin manager\r\n"
      "name=\xE5\xA1\x94\xE6\x96\x87\xE5\x8A\xA9\xE6\x89\x8B\r\n";
  struct Encoding {
    const char* name;
    std::function<std::string(const std::string&)> encode;
  } encodings[] = {
      {"UTF-8", [](const std::string& t) { return t; }},
      {"UTF-8 BOM", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"UTF-16LE BOM",
       [](const std::string& t) { return "\xFF\xFE" + host::wide_to_utf16le(wide(t)); }},
      {"GB18030", [](const std::string& t) { return host::wide_to_gb18030(wide(t)); }},
  };
  for (const Encoding& e : encodings) {
    SCOPED_TRACE(e.name);
    kx_test::TempDir dir;
    const std::wstring file = dir.Write("channelconfig.cfg", e.encode(before)).wstring();
    EXPECT_EQ(profile::read_string(file, L"shortcut", L"name", L"", 64), L"\u5854\u6587");
    ASSERT_TRUE(profile::write_string(file, L"Channel", L"version", L"1141"));
    ASSERT_TRUE(profile::write_string(file, L"SHORTCUT", L"NAME", L"\u5854\u6587\u52a9\u624b"));
    EXPECT_EQ(dir.Read("channelconfig.cfg"), e.encode(after));
    EXPECT_EQ(profile::read_string(file, L"shortcut", L"name", L"", 64),
              L"\u5854\u6587\u52a9\u624b");
  }
}

TEST(ProfileTest, WriteCreatesFileSectionAndKey) {
  kx_test::TempDir dir;
  fs::create_directory(dir.path() / "Config");
  const std::wstring file = dir.wpath() + L"/config/config.ini";
  ASSERT_TRUE(profile::write_string(file, L"third", L"mvtoken", L"abc"));
  ASSERT_TRUE(profile::write_string(file, L"Install", L"flag", L"1"));
  ASSERT_TRUE(profile::write_string(file, L"THIRD", L"MVTOKEN", L""));
  // New files use CR LF; the existing spelling of the folder is used, not a second folder.
  EXPECT_EQ(dir.Read("Config/config.ini"), "[third]\r\nmvtoken=\r\n[Install]\r\nflag=1\r\n");
  EXPECT_EQ(profile::read_int(file, L"install", L"FLAG", 0), 1);
  // Windows does not create the folder of a profile file.
  EXPECT_FALSE(profile::write_string(dir.wpath() + L"/none/a.ini", L"a", L"b", L"c"));
  EXPECT_FALSE(fs::exists(dir.path() / "none"));
}

TEST(ProfileTest, WriteKeepsLfAndALastLineWithoutEnd) {
  kx_test::TempDir dir;
  const std::wstring file = dir.Write("a.ini", "[a]\nx=1\n\n\n[b]\ny=2").wstring();
  ASSERT_TRUE(profile::write_string(file, L"a", L"z", L"3"));
  ASSERT_TRUE(profile::write_string(file, L"b", L"w", L"4"));
  ASSERT_TRUE(profile::write_string(file, L"c", L"v", L"5"));
  EXPECT_EQ(dir.Read("a.ini"), "[a]\nx=1\nz=3\n\n\n[b]\ny=2\nw=4\n[c]\nv=5\n");
}

TEST(ProfileTest, ALastLineCutAfterItsCrKeepsItsMeaning) {
  kx_test::TempDir dir;
  const std::wstring value = dir.Write("v.ini", "[a]\nk=v\r").wstring();
  EXPECT_EQ(profile::read_string(value, L"a", L"k", L"", 64), L"v");
  // The cut header is the section; a write must not make it a second one of the same name.
  const std::wstring header = dir.Write("h.ini", "[a]\nk=v\n[b\r").wstring();
  ASSERT_TRUE(profile::write_string(header, L"b", L"x", L"1"));
  EXPECT_EQ(dir.Read("h.ini"), "[a]\nk=v\n[b\r\nx=1\n");
  EXPECT_EQ(profile::read_string(header, L"b", L"x", L"", 64), L"1");
}

TEST(ProfileTest, WriteReplacesTheFirstOfDuplicateKeys) {
  kx_test::TempDir dir;
  const std::wstring file =
      dir.Write("a.ini", "[s]\n  Key = old\nkey=older\n[S]\nkey=x\n").wstring();
  ASSERT_TRUE(profile::write_string(file, L"s", L"KEY", L"new"));
  EXPECT_EQ(dir.Read("a.ini"), "[s]\n  Key =new\nkey=older\n[S]\nkey=x\n");
  EXPECT_EQ(profile::read_string(file, L"S", L"key", L"", 64), L"new");
}

TEST(ProfileTest, WriteRefusesWhatALineCannotCarry) {
  kx_test::TempDir dir;
  const std::string original = "[s]\nk=v\n";
  const std::wstring file = dir.Write("a.ini", original).wstring();
  struct Case {
    std::wstring_view section, key, value;
  } cases[] = {
      {L"s", L"k", L"two\nlines"}, {L"s", L"k", L"cr\r"},
      {L"s", L"a=b", L"v"},        {L"s", L"", L"v"},
      {L"s", L"  ", L"v"},         {L"s", L";k", L"v"},
      {L"a]b", L"k", L"v"},        {L"", L"k", L"v"},
      {L"s\n", L"k", L"v"},        {L"s", L"k", std::wstring_view(L"\xD800", 1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(profile::write_string(file, c.section, c.key, c.value))
        << testing::PrintToString(std::wstring(c.key) + L"=" + std::wstring(c.value));
  }
  EXPECT_EQ(dir.Read("a.ini"), original);
}

TEST(ProfileTest, UnreadableFileIsNeitherReadNorOverwritten) {
  kx_test::TempDir dir;
  const std::string broken = "\xEF\xBB\xBF[s]\nk=\xFF\xFE\n";  // BOM, then bytes that are not UTF-8
  const std::wstring file = dir.Write("a.ini", broken).wstring();
  EXPECT_EQ(profile::read_string(file, L"s", L"k", L"d", 64), L"d");
  EXPECT_FALSE(profile::write_string(file, L"s", L"k", L"v"));
  EXPECT_FALSE(profile::delete_section(file, L"s"));
  EXPECT_EQ(dir.Read("a.ini"), broken);
}

TEST(ProfileTest, DeleteSectionRemovesHeaderAndKeys) {
  kx_test::TempDir dir;
  const std::wstring file = dir.Write("Config.ini",
                                      "; top\r\n[General]\r\nxml_url=\r\n[hot_update]\r\n"
                                      "a.dll=0A1B\r\n; note\r\n[Skin]\r\nlogo=x.ico\r\n"
                                      "[HOT_UPDATE]\r\nb.dll=FF\r\n")
                                .wstring();
  ASSERT_TRUE(profile::delete_section(file, L"Hot_Update"));
  EXPECT_EQ(dir.Read("Config.ini"), "; top\r\n[General]\r\nxml_url=\r\n[Skin]\r\nlogo=x.ico\r\n");
  EXPECT_EQ(profile::read_string(file, L"hot_update", L"b.dll", L"gone", 1024), L"gone");

  // Nothing to delete: the file stays as it is, and a missing file is not created.
  ASSERT_TRUE(profile::delete_section(file, L"hot_update"));
  EXPECT_EQ(dir.Read("Config.ini"), "; top\r\n[General]\r\nxml_url=\r\n[Skin]\r\nlogo=x.ico\r\n");
  ASSERT_TRUE(profile::delete_section(dir.wpath() + L"/none.ini", L"hot_update"));
  EXPECT_FALSE(fs::exists(dir.path() / "none.ini"));
}

// Runs the writers at the same time, each to its end; whether all succeeded. On Linux each is a
// process of its own. Windows has no fork, and a named mutex excludes each waiter that opens it
// by a handle of its own: there two threads exclude each other as processes do.
bool run_writers(const std::vector<std::function<bool()>>& writers) {
#ifdef _WIN32
  std::vector<char> ok(writers.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < writers.size(); ++i) {
    threads.emplace_back([&, i] { ok[i] = writers[i]() ? 1 : 0; });
  }
  for (std::thread& thread : threads) thread.join();
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
#else
  std::vector<pid_t> children;
  for (const std::function<bool()>& writer : writers) {
    const pid_t child = fork();
    if (child == 0) _exit(writer() ? 0 : 1);
    if (child < 0) return false;
    children.push_back(child);
  }
  bool ok = true;
  for (pid_t child : children) {
    int status = 0;
    ok = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
#endif
}

// Two writers write different keys to one file at the same time; the lock around each
// read-modify-write means neither loses the other's keys.
TEST(ProfileTest, ConcurrentWritersLoseNothing) {
  kx_test::TempDir dir;
  const std::wstring file = dir.wpath() + L"/Config.ini";
  constexpr int kKeys = 200;
  std::vector<std::function<bool()>> writers;
  for (int writer = 0; writer < 2; ++writer) {
    writers.push_back([&file, writer] {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) {
        const std::wstring key = L"w" + std::to_wstring(writer) + L"_" + std::to_wstring(i);
        ok = profile::write_string(file, L"hot_update", key, std::to_wstring(i)) && ok;
      }
      return ok;
    });
  }
  EXPECT_TRUE(run_writers(writers));
  int found = 0;
  for (int writer = 0; writer < 2; ++writer) {
    for (int i = 0; i < kKeys; ++i) {
      const std::wstring key = L"w" + std::to_wstring(writer) + L"_" + std::to_wstring(i);
      found += profile::read_int(file, L"hot_update", key, -1) == i;
    }
  }
  EXPECT_EQ(found, 2 * kKeys);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);  // no temporary or lock file left
}

}  // namespace
