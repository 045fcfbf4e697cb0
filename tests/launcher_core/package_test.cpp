// Package extraction on real archives: nested folders, replacement of installed files, names that
// would leave the target, symbolic links, names in code page 936, and entries that fail the whole
// package (damaged, absurd, bombs, unwritable).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "launcher_core/package.h"
#include "support/raw_zip.h"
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
#ifndef _WIN32  // Windows files have no permission bits to keep
  fs::permissions(dir.path() / "target/launcher.exe", fs::perms(0750));
#endif
  dir.Write("target/config/other.ini", "kept");

  ASSERT_TRUE(launcher_core::extract_zip(archive.wstring(), dir.wpath() + L"/target"));
  EXPECT_EQ(dir.Read("target/res/skin/a.png"), std::string(100000, 'a'));
  EXPECT_EQ(dir.Read("target/launcher.exe"), "new launcher");
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir.path() / "target/launcher.exe").permissions(), fs::perms(0750));
#endif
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
    // Names Windows cannot hold as given.
    zip.Add("nul.txt", "x");
    zip.Add("data./e.txt", "x");
    zip.Add("p|q.txt", "x");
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
    if (e.is_regular_file())
      names.push_back(fs::relative(e.path(), dir.path() / "t/target").generic_string());
  }
  std::sort(names.begin(), names.end());
  // The one entry below a folder named like the refused link is an ordinary file in a folder.
  EXPECT_EQ(names, (std::vector<std::string>{"good.txt", "link/through_link.txt"}));
}

// Everything below the folder, files with their content, so that a test sees any change.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).generic_string();
    if (!e.is_regular_file()) {
      files[name + "/"] = "";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A package whose entries read back damaged: a byte of a stored entry changed in the file.
std::string damaged_package(const fs::path& archive) {
  const std::string payload = "PAYLOAD-" + std::string(5000, 'p') + "-END";
  {
    ZipWriter zip(archive.string());
    zip.Add("first.txt", "new first");
    zip.Add("bad.bin", payload, true);
    zip.Add("last.txt", "new last");
    zip.Close();
  }
  std::ifstream in(archive, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  bytes[bytes.find(payload) + 100] = 'X';
  return bytes;
}

// A good entry on each side of the one that fails.
std::string around(RawEntry bad) {
  return raw_zip({{.name = "first.txt", .chunk = "new first"},
                  std::move(bad),
                  {.name = "last.txt", .chunk = "new last"}});
}

// One entry that cannot be installed fails the whole package, which reports why; nothing of it
// is installed, nothing is left half written, and no entry is read whole into memory.
TEST(PackageTest, FailedEntryFailsTheWholePackage) {
  const std::string mib_of_zeros(1 << 20, '\0');
  const struct {
    const char* name;
    std::string bytes;  // empty: the damaged package
    int code;
    const char* folder_in_the_way = nullptr;
  } cases[] = {
      {"damaged", "", 23},
      {"declares 2^62 bytes", around({.name = "bad.bin", .chunk = "x", .declared = 1ull << 62}),
       223},
      {"expands past its declared size",
       around(
           {.name = "bad.bin", .chunk = std::string(1 << 20, 'x'), .repeat = 10, .declared = 1000}),
       23},
      // 256 MiB in a few hundred KB: past what the package's size allows.
      {"bomb", around({.name = "bad.bin", .chunk = mib_of_zeros, .repeat = 256}), 223},
      {"together past the bound",
       raw_zip({{.name = "first.txt", .chunk = mib_of_zeros, .repeat = 30},
                {.name = "bad.bin", .chunk = mib_of_zeros, .repeat = 30},
                {.name = "last.txt", .chunk = mib_of_zeros, .repeat = 30}}),
       223},
      {"cannot be written", around({.name = "bad.bin", .chunk = "x"}), 5, "bad.bin"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path archive = dir.path() / "product.zip";
    const std::string bytes = c.bytes.empty() ? damaged_package(archive) : c.bytes;
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    dir.Write("target/first.txt", "installed first");
    dir.Write("target/bad.bin", "installed bad");
    if (c.folder_in_the_way != nullptr) {
      fs::remove(dir.path() / "target" / c.folder_in_the_way);
      fs::create_directories(dir.path() / "target" / c.folder_in_the_way / "inside");
    }
    const auto before = snapshot(dir.path() / "target");

    EXPECT_EQ(launcher_core::install_package(archive.wstring(), dir.wpath() + L"/target",
                                             static_cast<int64_t>(bytes.size())),
              c.code)
        << c.name;
    EXPECT_EQ(snapshot(dir.path() / "target"), before) << c.name;
    EXPECT_FALSE(launcher_core::extract_zip(archive.wstring(), dir.wpath() + L"/target")) << c.name;
  }
}

// Archives made on Chinese Windows store names in code page 936 without the UTF-8 flag.
TEST(PackageTest, NamesWithoutTheUtf8FlagAreReadAsGb18030) {
  TempDir dir;
  const fs::path archive = dir.path() / "product.zip";
  std::ofstream(archive, std::ios::binary) << raw_zip({
      {.name = "\xd7\xca\xd4\xb4/\xc6\xa4\xb7\xf4.png", .chunk = "gbk"},  // 资源/皮肤.png
      {.name = "资源/标志.png", .utf8_flag = true, .chunk = "flagged"},
      {.name = "说明.txt", .chunk = "utf-8 without the flag"},
      {.name = "readme.txt", .chunk = "ascii"},
      // Neither UTF-8 nor GB18030: the old code page, as before.
      {.name = "\xff\x80.txt", .chunk = "cp437"},
  });

  ASSERT_TRUE(launcher_core::extract_zip(archive.wstring(), dir.wpath() + L"/target"));
  EXPECT_EQ(snapshot(dir.path() / "target"),
            (std::map<std::string, std::string>{{"资源/", ""},
                                                {"资源/皮肤.png", "gbk"},
                                                {"资源/标志.png", "flagged"},
                                                {"说明.txt", "utf-8 without the flag"},
                                                {"readme.txt", "ascii"},
                                                {"\u00a0\u00c7.txt", "cp437"}}));
}

TEST(PackageTest, ArchiveThatCannotBeRead) {
  TempDir dir;
  EXPECT_FALSE(launcher_core::extract_zip(dir.wpath() + L"/missing.zip", dir.wpath() + L"/t"));
  dir.Write("not.zip", "this is no archive");
  EXPECT_FALSE(launcher_core::extract_zip(dir.wpath() + L"/not.zip", dir.wpath() + L"/t"));
}

}  // namespace
}  // namespace kx_test
