// Desktop shortcuts: real .lnk files, read back with lnkinfo (on Windows with IShellLinkW) and at
// the format's header offsets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kx_common/other/other.h"
#include "support/lnk_info.h"
#include "support/temp_dir.h"

namespace oh = kx_common::other_helper;

namespace {

using kx_test::LnkField;
using kx_test::LnkInfo;

// Builds the number from the highest byte down. With bytes 47 06 and width 2, i = 1 gives 0x06 and
// i = 0 gives 0x0647. Without the cast to unsigned char, a byte from 0x80 up could be
// sign-extended and spoil the higher bits. The range is not checked here, so the caller must know
// that offset + width lies inside bytes.
unsigned little_endian(const std::string& bytes, size_t offset, size_t width) {
  unsigned value = 0;
  for (size_t i = width; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

}  // namespace

TEST(CreateShortcut, EveryGivenFieldIsInTheLink) {
  kx_test::TempDir dir;
  EXPECT_TRUE(oh::create_shortcut(L"/opt/game/launcher.exe", dir.wpath().c_str(), L"\u6e38\u620f",
                                  L"--from=desktop", L"/opt/game/work", L"Start the game", 0x0647,
                                  7, L"/opt/game/resources/logo.ico"));
  const std::string info = LnkInfo(dir.path() / u8"\u6e38\u620f.lnk");
  EXPECT_EQ(LnkField(info, "Local path"), "/opt/game/launcher.exe") << info;
  EXPECT_EQ(LnkField(info, "Working directory"), "/opt/game/work");
  EXPECT_EQ(LnkField(info, "Command line arguments"), "--from=desktop");
  EXPECT_EQ(LnkField(info, "Description"), "Start the game");
  EXPECT_EQ(LnkField(info, "Icon location"), "/opt/game/resources/logo.ico");
  EXPECT_EQ(LnkField(info, "Icon index"), "0");
  // lnkinfo does not show these two; the header keeps them at fixed offsets.
  const std::string bytes = dir.Read("\u6e38\u620f.lnk");
  // Stops the test for a short file, because little_endian indexes without a check. 0x4C is the
  // size of the fixed .lnk header, and the reads below end at 0x42.
  ASSERT_GE(bytes.size(), 0x4Cu);
  EXPECT_EQ(little_endian(bytes, 0x3C, 4), 7u);       // show command
  EXPECT_EQ(little_endian(bytes, 0x40, 2), 0x0647u);  // hot key
}

TEST(CreateShortcut, DefaultNameAndWorkingFolderComeFromTheTarget) {
  struct Case {
    const wchar_t* target;
    const char* link;
    const char* working_dir;
  };
  // Without a name, the link takes the target's file name up to its last dot, so a.b.exe gives
  // a.b.lnk. The second row also needs the backslash taken as a folder separator on whatever
  // system runs the test.
  const Case cases[] = {
      {L"/opt/game/launcher.exe", "launcher.lnk", "/opt/game"},
      {L"C:\\Game\\a.b.exe", "a.b.lnk", "C:\\Game"},  // the extension starts at the last dot
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that a link from the previous case cannot be read by mistake.
    kx_test::TempDir dir;
    EXPECT_TRUE(oh::create_shortcut(c.target, dir.wpath().c_str(), nullptr, nullptr, nullptr,
                                    nullptr, 0, 1, nullptr));
    const std::string info = LnkInfo(dir.path() / c.link);
    EXPECT_EQ(LnkField(info, "Working directory"), c.working_dir) << c.link << "\n" << info;
    // Fields not given are not written.
    EXPECT_EQ(LnkField(info, "Command line arguments"), "");
    EXPECT_EQ(LnkField(info, "Description"), "");
    EXPECT_EQ(LnkField(info, "Icon location"), "");
  }
}

TEST(CreateShortcut, ReplacesAnExistingLink) {
  kx_test::TempDir dir;
  // The old content is no link at all, so a description can be read back only if the file was
  // really rewritten.
  dir.Write("Game.lnk", std::string(4000, 'x'));
  EXPECT_TRUE(oh::create_shortcut(L"/opt/game/launcher.exe", dir.wpath().c_str(), L"Game", nullptr,
                                  nullptr, L"new", 0, 1, nullptr));
  EXPECT_EQ(LnkField(LnkInfo(dir.path() / "Game.lnk"), "Description"), "new");
}

TEST(CreateShortcut, NoFolderOrAFailedSaveFails) {
  EXPECT_FALSE(oh::create_shortcut(L"/opt/game/launcher.exe", nullptr, L"Game", nullptr, nullptr,
                                   nullptr, 0, 1, nullptr));
  kx_test::TempDir dir;
  const std::wstring missing = dir.wpath() + L"/no/such/folder";
  EXPECT_FALSE(oh::create_shortcut(L"/opt/game/launcher.exe", missing.c_str(), L"Game", nullptr,
                                   nullptr, nullptr, 0, 1, nullptr));
  // "no" is the first missing folder of the path, so its absence shows that a failed save creates
  // none of them.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}
