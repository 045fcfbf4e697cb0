// The program's own folder and name, and file-name splitting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kx_common/other/other.h"
#include "support/platform.h"

namespace oh = kx_common::other_helper;

TEST(Paths, ProgramFolderAndName) {
  const std::filesystem::path self = kx_test::ThisProgram();
  EXPECT_EQ(oh::get_exe_dir(), self.parent_path().wstring());
  EXPECT_EQ(oh::get_module_dir(nullptr), oh::get_exe_dir());
  EXPECT_EQ(oh::get_exe_name(), self.filename().wstring());
  EXPECT_EQ(oh::get_exe_dir_ansi(), self.parent_path().string());
  EXPECT_EQ(oh::get_exe_name_ansi(), self.filename().string());
}

// On Linux, in a relative name "\" wins over "/" wherever each occurs, and in an absolute path
// only "/" separates; on Windows, whose file systems take both, the last of either. Without a
// separator there is no name.
TEST(Paths, FileNameTitleAndParent) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* title;
    const wchar_t* parent;
  };
  const Case cases[] = {
      {L"C:\\Game\\launcher.exe", L"launcher.exe", L"launcher", L"C:\\Game\\"},
      {L"/opt/game/a.b.exe", L"a.b.exe", L"a", L"/opt/game/"},
#ifdef _WIN32
      // Either separator ends a Windows name.
      {L"a/b\\c/d.txt", L"d.txt", L"d", L"a/b\\c/"},
      {L"C:\\opt/a\\b.exe", L"b.exe", L"b", L"C:\\opt/a\\"},
      {L"C:\\opt\\a/b", L"b", L"b", L"C:\\opt\\a/"},
#else
      {L"a/b\\c/d.txt", L"c/d.txt", L"c/d", L"a/b\\"},
      {L"/opt/a\\b/launcher.exe", L"launcher.exe", L"launcher", L"/opt/a\\b/"},
      {L"/opt/a\\b", L"a\\b", L"a\\b", L"/opt/"},
#endif
      {L"launcher.exe", L"", L"", L""},
      {L"folder\\", L"", L"", L"folder\\"},
      {L"/.hidden", L".hidden", L"", L"/"},
      {L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oh::get_file_name(std::wstring(c.path)), c.name) << c.path;
    EXPECT_EQ(oh::get_file_title(c.path), c.title) << c.path;
    EXPECT_EQ(oh::get_parent_path(c.path), c.parent) << c.path;
    EXPECT_EQ(oh::get_file_name(oh::wide_to_utf8(c.path)), oh::wide_to_utf8(c.name)) << c.path;
  }
}

#ifndef _WIN32
// Windows' known folders: windows/win32_backend_test.cpp.
TEST(Paths, DesktopFoldersComeFromTheHostSettings) {
  setenv("XDG_DESKTOP_DIR", "/tmp/kx user desktop", 1);
  setenv("KX_PUBLIC_DESKTOP", "/tmp/kx public desktop", 1);
  EXPECT_EQ(oh::get_desktop_dir(), L"/tmp/kx user desktop");
  EXPECT_EQ(oh::get_common_desktop_dir(), L"/tmp/kx public desktop");
  unsetenv("XDG_DESKTOP_DIR");
  unsetenv("KX_PUBLIC_DESKTOP");
}
#endif
