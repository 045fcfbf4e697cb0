// Package extraction on real archives: nested folders, replacement of installed files, names that
// would leave the target, symbolic links and damaged entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher_core/package.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace kx_test {
namespace {

namespace fs = std::filesystem;

TEST(PackageTest, ExtractsNestedEntriesOverInstalledFiles) {
  TempDir dir;
  const fs::path archive = dir.path() / "product.zip";
  {
    ZipWriter zip(archive.string());
    zip.AddDirectory("res/");
    zip.AddDirectory("empty/");
    zip.Add("res/skin/a.png", std::string(100000, 'a'));
    zip.Add("launcher.exe", "new launcher");
    zip.Add("Config\\Config.ini", "[General]\r\n");
    ASSERT_TRUE(zip.Close());
  }
  dir.Write("target/launcher.exe", "old launcher, longer than the new one");
  fs::permissions(dir.path() / "target/launcher.exe", fs::perms(0750));
  dir.Write("target/config/other.ini", "kept");

  ASSERT_TRUE(launcher_core::extract_zip(archive.wstring(), dir.wpath() + L"/target"));
  EXPECT_EQ(dir.Read("target/res/skin/a.png"), std::string(100000, 'a'));
  EXPECT_EQ(dir.Read("target/launcher.exe"), "new launcher");
  EXPECT_EQ(fs::status(dir.path() / "target/launcher.exe").permissions(), fs::perms(0750));
  EXPECT_TRUE(fs::is_directory(dir.path() / "target/empty"));
  // A Windows name lands in the folder that exists under another spelling.
  EXPECT_EQ(dir.Read("target/config/Config.ini"), "[General]\r\n");
  EXPECT_EQ(dir.Read("target/config/other.ini"), "kept");
  // Nothing but the entries: no temporary files left beside them.
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path() / "target")) {
    files += e.is_regular_file();
  }
  EXPECT_EQ(files, 4u);
}

TEST(PackageTest, RefusesEntriesThatLeaveTheTargetAndLinks) {
  TempDir dir;
  const fs::path archive = dir.path() / "evil.zip";
  {
    ZipWriter zip(archive.string());
    zip.Add("../outside.txt", "x");
    zip.Add("a/../../outside2.txt", "x");
    zip.Add("..\\outside3.txt", "x");
    zip.Add(dir.path().string() + "/absolute.txt", "x");
    zip.Add("C:\\drive.txt", "x");
    zip.AddSymlink("link", dir.path().string());
    zip.Add("link/through_link.txt", "x");
    zip.Add("good.txt", "good");
    ASSERT_TRUE(zip.Close());
  }
  ASSERT_TRUE(launcher_core::extract_zip(archive.wstring(), dir.wpath() + L"/t/target"));
  EXPECT_EQ(dir.Read("t/target/good.txt"), "good");
  EXPECT_FALSE(fs::exists(dir.path() / "t/outside.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "outside2.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "t/outside3.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "absolute.txt"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "t/target/link"));
  EXPECT_FALSE(fs::exists(dir.path() / "through_link.txt"));
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.path() / "t/target")) {
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir.path() / "t/target"));
  }
  std::sort(names.begin(), names.end());
  // The one entry below a folder named like the refused link is an ordinary file in a folder.
  EXPECT_EQ(names, (std::vector<std::string>{"good.txt", "link/through_link.txt"}));
}

TEST(PackageTest, DamagedEntryIsNotInstalled) {
  TempDir dir;
  const fs::path archive = dir.path() / "damaged.zip";
  const std::string payload = "PAYLOAD-" + std::string(5000, 'p') + "-END";
  {
    ZipWriter zip(archive.string());
    zip.Add("first.txt", "first");
    zip.Add("damaged.bin", payload, true);
    zip.Add("last.txt", "last");
    ASSERT_TRUE(zip.Close());
  }
  std::string bytes = dir.Read("damaged.zip");
  const size_t at = bytes.find(payload);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] = 'X';
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  dir.Write("target/damaged.bin", "installed before");

  ASSERT_TRUE(launcher_core::extract_zip(archive.wstring(), dir.wpath() + L"/target"));
  EXPECT_EQ(dir.Read("target/damaged.bin"), "installed before");
  EXPECT_EQ(dir.Read("target/first.txt"), "first");
  EXPECT_EQ(dir.Read("target/last.txt"), "last");
}

TEST(PackageTest, ArchiveThatCannotBeRead) {
  TempDir dir;
  EXPECT_FALSE(launcher_core::extract_zip(dir.wpath() + L"/missing.zip", dir.wpath() + L"/t"));
  dir.Write("not.zip", "this is no archive");
  EXPECT_FALSE(launcher_core::extract_zip(dir.wpath() + L"/not.zip", dir.wpath() + L"/t"));
}

}  // namespace
}  // namespace kx_test
