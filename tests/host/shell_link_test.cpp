/*
 * Writes shortcut files with write_shell_link and checks them in two independent ways. The lnkinfo
 * tool parses a file and its report becomes a map of fields, while ReadHeader and byte searches
 * look at the raw file where the tool's report isn't enough. Each test works in its own temporary
 * folder, which also receives the tool's report. The later tests cover values the format can't
 * hold, replacement of an existing file and refused writes.
 */
#include "host/shell_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "host/le_bytes.h"
#include "host/text.h"
#include "support/temp_dir.h"

namespace {

// lnkinfo's report as "name: value" pairs, names and values trimmed; empty when it failed.
std::map<std::string, std::string> Lnkinfo(const kx_test::TempDir& dir, const std::string& lnk) {
  const std::string out = (dir.path() / "lnkinfo.txt").string();
  // The single quotes keep a path with spaces as one shell argument.
  const std::string command = "lnkinfo '" + (dir.path() / lnk).string() + "' > '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::map<std::string, std::string> fields;
  const std::string text = dir.Read("lnkinfo.txt");
  auto trim = [](std::string s) {
    // For a string of blanks only, the first erase removes everything; the second then starts at
    // npos + 1, which is 0, and is harmless on the empty string.
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Only the first colon splits the line, so a value with colons of its own, such as a time of
    // day, stays whole.
    const size_t colon = line.find(':');
    if (colon != std::string::npos)
      fields[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    start = end + 1;
  }
  return fields;
}

std::string Utf8(const std::wstring& text) {
  return host::wide_to_utf8(text);
}

// Header fields read by their offsets in the file format. lnkinfo 20181227 prints the target's
// file size in place of the show command and the hot key, so those two are checked here.
struct Header {
  uint32_t size = 0, flags = 0, show_command = 0;
  uint16_t hot_key = 0;
  std::string clsid;
};
// The 16 bytes of the class id follow the 4 byte size field, hence the offset of 4. The numbers
// are little-endian.
Header ReadHeader(const std::string& bytes) {
  return {host::le::read32(bytes, 0), host::le::read32(bytes, 0x14), host::le::read32(bytes, 0x3C),
          host::le::read16(bytes, 0x40), bytes.substr(4, 16)};
}

TEST(ShellLink, LnkinfoReadsEveryFieldWritten) {
  kx_test::TempDir dir;
  // The target really exists and has a known length, because the size, attributes and modification
  // time checked below describe the target and not the link.
  const std::filesystem::path target = dir.Write("app dir/launcher.exe", std::string(1234, 'x'));
  host::ShellLink link;
  link.target = target.wstring();
  link.working_dir = (dir.path() / "app dir").wstring();
  link.arguments = L"--flags=1 --skin=\"a b\"";
  link.icon_path = host::utf8_to_wide(dir.path().string() + "/资源/logo.ico");
  link.icon_index = 2;
  link.description = L"游戏助手";
  // The high byte holds the modifiers, 2 for Ctrl plus 4 for Alt, and the low byte 0x41 is the key
  // A.
  link.hot_key = 0x0641;  // Ctrl+Alt+A
  link.show_command = 3;
  ASSERT_TRUE(host::write_shell_link((dir.path() / "Helper.lnk").wstring(), link));

  // Not const, because operator[] below inserts missing names; a field absent from the report then
  // compares as an empty string.
  std::map<std::string, std::string> info = Lnkinfo(dir, "Helper.lnk");
  ASSERT_FALSE(info.empty()) << "lnkinfo rejected the file";
  EXPECT_EQ(info["Local path"], target.string());
  EXPECT_EQ(info["Working directory"], Utf8(link.working_dir));
  EXPECT_EQ(info["Command line arguments"], Utf8(link.arguments));
  EXPECT_EQ(info["Icon location"], Utf8(link.icon_path));
  EXPECT_EQ(info["Icon index"], "2");
  EXPECT_EQ(info["Description"], Utf8(link.description));
  EXPECT_EQ(info["File size"], "1234 bytes");
  EXPECT_EQ(info["File attribute flags"], "0x00000020");
  EXPECT_NE(info["Modification time"].find("UTC"), std::string::npos);

  const Header header = ReadHeader(dir.Read("Helper.lnk"));
  EXPECT_EQ(header.size, 0x4Cu);
  // The explicit length is needed: the id contains zero bytes, at which a plain literal would end.
  EXPECT_EQ(header.clsid,
            std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
  EXPECT_EQ(header.hot_key, 0x0641);
  EXPECT_EQ(header.show_command, 3u);
}

// lnkinfo 20181227 decodes surrogate pairs wrongly, so the bytes are checked against UTF-16LE.
TEST(ShellLink, TextOutsideTheBasicPlaneIsCountedInUtf16Units) {
  kx_test::TempDir dir;
  host::ShellLink link;
  link.target = L"/opt/app/launcher.exe";
  link.description = L"游戏助手 \U0001F3AE";
  ASSERT_TRUE(host::write_shell_link((dir.path() / "a.lnk").wstring(), link));
  // The count comes first as 16 bits, then the text without a terminator. Four Chinese characters,
  // a space and a surrogate pair make 4 + 1 + 2 = 7 units, though only 6 characters, so the whole
  // is 2 + 14 = 16 bytes.
  const std::string count_and_text(
      "\x07\x00\x38\x6e\x0f\x62\xa9\x52\x4b\x62\x20\x00\x3c\xd8\xae\xdf", 16);
  EXPECT_NE(dir.Read("a.lnk").find(count_and_text), std::string::npos);
}

TEST(ShellLink, TargetOnlyLinkHasNoOptionalStrings) {
  kx_test::TempDir dir;
  host::ShellLink link;
  // This target is never created: a link to a missing file must still be written.
  link.target = (dir.path() / "not yet installed.exe").wstring();
  ASSERT_TRUE(host::write_shell_link((dir.path() / "a.lnk").wstring(), link));

  std::map<std::string, std::string> info = Lnkinfo(dir, "a.lnk");
  ASSERT_FALSE(info.empty()) << "lnkinfo rejected the file";
  EXPECT_EQ(info["Local path"], Utf8(link.target));
  for (const char* absent :
       {"Description", "Working directory", "Command line arguments", "Icon location"}) {
    // count is used because operator[] would add the name it looks for, and an empty field must be
    // told from an absent one.
    EXPECT_EQ(info.count(absent), 0u) << absent;
  }
  const Header header = ReadHeader(dir.Read("a.lnk"));
  // 0x02 | 0x80. A bit for any optional string would make a reader expect a string that isn't
  // there.
  EXPECT_EQ(header.flags, 0x82u);  // HasLinkInfo | IsUnicode
  EXPECT_EQ(header.hot_key, 0);
  EXPECT_EQ(header.show_command, 1u);
}

TEST(ShellLink, ShowCommandsOutsideTheFormatBecomeNormal) {
  kx_test::TempDir dir;
  struct Case {
    int requested;
    uint32_t written;
  };
  // Only 1, 3 and 7 are kept. The rest, including 2, which lies between valid values, and the
  // negative one, are written as 1.
  for (const Case& c :
       {Case{1, 1}, Case{3, 3}, Case{7, 7}, Case{0, 1}, Case{2, 1}, Case{5, 1}, Case{-1, 1}}) {
    host::ShellLink link;
    link.target = L"/opt/app/launcher.exe";
    link.show_command = c.requested;
    ASSERT_TRUE(host::write_shell_link((dir.path() / "s.lnk").wstring(), link));
    EXPECT_EQ(ReadHeader(dir.Read("s.lnk")).show_command, c.written) << c.requested;
  }
}

TEST(ShellLink, ReplacesAnExistingLinkWithoutLeavingFilesBehind) {
  kx_test::TempDir dir;
  // The old file is longer than the new link and isn't a valid link, so the description read below
  // can only come from the replacement.
  dir.Write("Helper.lnk", std::string(5000, 'o'));
  host::ShellLink link;
  link.target = L"/opt/app/launcher.exe";
  link.description = L"new";
  ASSERT_TRUE(host::write_shell_link((dir.path() / "Helper.lnk").wstring(), link));
  EXPECT_EQ(Lnkinfo(dir, "Helper.lnk")["Description"], "new");
  // The report of lnkinfo lies in the same folder and would be counted as a second entry.
  std::filesystem::remove(dir.path() / "lnkinfo.txt");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ShellLink, RefusesWhatCannotBeWrittenAndKeepsTheOldFile) {
  kx_test::TempDir dir;
  dir.Write("keep.lnk", "old");
  host::ShellLink no_target;
  host::ShellLink too_long;
  too_long.target = L"/opt/app/launcher.exe";
  // 0x10000 is one more than 16 bits can count; cut to 16 bits it would become 0.
  too_long.arguments.assign(0x10000, L'a');  // a string's count is 16 bits
  for (const host::ShellLink* link : {&no_target, &too_long}) {
    EXPECT_FALSE(host::write_shell_link((dir.path() / "keep.lnk").wstring(), *link));
    // Checked after each refusal, so a failed write must leave the earlier content whole, not
    // truncated.
    EXPECT_EQ(dir.Read("keep.lnk"), "old");
  }
  host::ShellLink fine;
  fine.target = L"/opt/app/launcher.exe";
  // A valid link fails too when its folder doesn't exist.
  EXPECT_FALSE(host::write_shell_link((dir.path() / "missing/x.lnk").wstring(), fine));
}

}  // namespace
