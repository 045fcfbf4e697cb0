#include "host/path.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/fs.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kx_test::Native;

TEST(PathTest, SanitizeRelative) {
  struct Case {
    std::wstring_view in;
    std::wstring_view out;  // "" = refused
  } cases[] = {
      {L"Config\\Config.ini", L"Config/Config.ini"},
      {L"res/skin\\a.png", L"res/skin/a.png"},
      {L"a//b\\\\c/", L"a/b/c"},
      {L"./a/./b", L"a/b"},
      {L"\u4e2d\u6587/\u6587\u4ef6.txt", L"\u4e2d\u6587/\u6587\u4ef6.txt"},
      {L"a..b/c.d", L"a..b/c.d"},  // dots inside a name are harmless
      {L"", L""},
      {L".", L""},
      {L"./", L""},
      {L"/etc/passwd", L""},
      {L"\\Windows\\win.ini", L""},
      {L"\\\\server\\share\\x", L""},
      {L"C:\\x", L""},
      {L"C:x", L""},
      {L"c:", L""},
      {L"a/file.txt:stream", L""},
      {L"..", L""},
      {L"../x", L""},
      {L"a/../../x", L""},
      {L"a\\..\\b", L""},
      {L"a/.../b", L""},  // Windows reads dot-only names as the folder or its parent
      {L"a/.. /b", L""},
      // Names Windows cannot hold: devices (with any extension, in any case), a trailing dot or
      // blank, reserved characters and control characters.
      {L"COM1", L""},
      {L"data/CON", L""},
      {L"nul.txt", L""},
      {L"Aux.log", L""},
      {L"lpt9", L""},
      {L"prn.tar.gz", L""},
      {L"con .txt", L""},
      {L"t.txt.", L""},
      {L"data./e.txt", L""},
      {L"data /f.txt", L""},
      {L"q?.txt", L""},
      {L"p|q.txt", L""},
      {L"a<b>.txt", L""},
      {L"say \"hi\".txt", L""},
      {L"star*.txt", L""},
      {L"tab\there.txt", L""},
      {L"bell\x07", L""},
      {L"del\x7f.txt", L""},
      // Names that only look like devices are ordinary.
      {L"COM10", L"COM10"},
      {L"com0.txt", L"com0.txt"},
      {L"console.log", L"console.log"},
      {L"LPT/x.txt", L"LPT/x.txt"},
      {L"a.con", L"a.con"},
      {L"nul_x/aux1.dat", L"nul_x/aux1.dat"},
      {L" lead.txt", L" lead.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::sanitize_relative(c.in), Native(std::wstring(c.out)))
        << testing::PrintToString(std::wstring(c.in));
  }
}

#ifndef _WIN32
// Windows' own rules for these: windows/win32_backend_test.cpp.
TEST(PathTest, JoinUsesOneSeparator) {
  EXPECT_EQ(host::join(L"/opt/app", L"Config\\Config.ini"), L"/opt/app/Config/Config.ini");
  EXPECT_EQ(host::join(L"/opt/app/", L"\\update"), L"/opt/app/update");
  EXPECT_EQ(host::join(L"/", L"tmp"), L"/tmp");
  EXPECT_EQ(host::join(L"/opt/app", L""), L"/opt/app");
  EXPECT_EQ(host::join(L"", L"a\\b"), L"a/b");
}
#endif

// On Windows the file system finds other spellings itself, and resolve_case keeps the path.
TEST(PathTest, ResolveCaseFindsExistingSpellings) {
  kx_test::TempDir dir;
  dir.Write("Config/Config.ini", "[a]\n");
  const std::wstring root = dir.wpath();
#ifndef _WIN32
  EXPECT_EQ(host::resolve_case(root + L"/config/config.ini"), root + L"/Config/Config.ini");
  EXPECT_EQ(host::resolve_case(root + L"/CONFIG/config.INI"), root + L"/Config/Config.ini");
  // A new entry goes under the existing spelling of its parents, with its own spelling kept.
  EXPECT_EQ(host::resolve_case(root + L"/config/New.ini"), root + L"/Config/New.ini");
  EXPECT_EQ(host::resolve_case(root + L"/config/Sub/x.ini"), root + L"/Config/Sub/x.ini");
  EXPECT_EQ(host::resolve_case(root + L"/config/"), root + L"/Config/");
  // Spelled as it exists: kept as given, trailing separator included.
  EXPECT_EQ(host::resolve_case(root + L"/Config/"), root + L"/Config/");
  EXPECT_EQ(host::resolve_case(root + L"//Config/./Config.ini"), root + L"/Config/./Config.ini");
#endif

  // Two spellings write one file and create one folder.
  ASSERT_TRUE(host::write_file(root + L"/config/config.ini", "changed"));
  EXPECT_EQ(dir.Read("Config/Config.ini"), "changed");
  ASSERT_TRUE(host::create_directories(root + L"/CONFIG/logs"));
  ASSERT_TRUE(host::create_directories(root + L"/config/LOGS/day"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "Config/logs/day"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

#ifndef _WIN32
// "\" is a character of a folder's name in an absolute path, a separator only in outside names.
TEST(PathTest, BackslashInsideAnAbsolutePathNamesNoFolder) {
  kx_test::TempDir dir;
  dir.Write("a\\b/Config/Config.ini", "inside");
  dir.Write("a/b/Config/Config.ini", "outside");
  const std::wstring install = dir.wpath() + L"/a\\b";
  const std::wstring config = host::join(install, L"config\\config.ini");
  EXPECT_EQ(config, install + L"/config/config.ini");
  EXPECT_EQ(host::resolve_case(config), install + L"/Config/Config.ini");
  std::string bytes;
  ASSERT_TRUE(host::read_file(config, bytes));
  EXPECT_EQ(bytes, "inside");

  EXPECT_EQ(host::last_separator(std::wstring_view(install)), dir.wpath().size());
  EXPECT_EQ(host::last_separator(L"a\\b/c"), 1u);
  EXPECT_EQ(host::last_separator(std::string_view("/x\\y")), 0u);
  EXPECT_EQ(host::last_separator(L"name"), std::wstring_view::npos);
}

// Two spellings of one name are two files on Linux alone.
TEST(PathTest, ResolveCasePrefersTheExactSpelling) {
  kx_test::TempDir dir;
  dir.Write("a.txt", "lower");
  dir.Write("A.txt", "upper");
  const std::wstring root = dir.wpath();
  EXPECT_EQ(host::resolve_case(root + L"/A.txt"), root + L"/A.txt");
  EXPECT_EQ(host::resolve_case(root + L"/a.txt"), root + L"/a.txt");
  // Neither spelling given exactly: the choice is stable (name order), not directory order.
  EXPECT_EQ(host::resolve_case(root + L"/a.TXT"), root + L"/A.txt");
}

// Run as a copy of this program that deletes its own file first: the kernel then reports
// "/proc/self/exe" with " (deleted)", which must not reach the program's own path.
TEST(PathTest, ExePathOfAnUnlinkedProgram) {
  if (const char* out = std::getenv("KX_EXE_PATH_PROBE")) {
    const std::wstring self = host::exe_path();
    ASSERT_TRUE(host::delete_file(self));
    std::ofstream(out) << fs::path(host::exe_path()).string() << "\n"
                       << fs::path(host::exe_dir()).string() << "\n"
                       << fs::path(host::exe_name()).string() << "\n";
    return;
  }
  kx_test::TempDir dir;
  const fs::path copy = dir.path() / "Launcher Copy.exe";
  fs::copy_file(fs::path(KX_BIN_DIR) / "path_test", copy);
  const fs::path out = dir.path() / "probe.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("KX_EXE_PATH_PROBE", out.c_str(), 1);
    execl(copy.c_str(), copy.c_str(), "--gtest_filter=PathTest.ExePathOfAnUnlinkedProgram",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(copy));
  std::ifstream in(out);
  std::string path, folder, name;
  std::getline(in, path);
  std::getline(in, folder);
  std::getline(in, name);
  EXPECT_EQ(path, copy.string());
  EXPECT_EQ(folder, dir.path().string());
  EXPECT_EQ(name, "Launcher Copy.exe");
}
#endif

}  // namespace
