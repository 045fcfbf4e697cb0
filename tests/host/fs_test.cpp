#include "host/fs.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/path.h"
#include "host/text.h"
#include "support/platform.h"
#include "support/stale_temporary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kx_test::Native;

// A name below a folder as the tests spell it, with "/" and in UTF-8.
std::string utf8_name(const fs::path& path) {
  const std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

// Only the target file may be left: no temporary file beside it.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(utf8_name(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
// Linux alone has permission bits to keep.
mode_t mode_of(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST(FsTest, CopyReplaceKeepsTheModeOfTheReplacedFile) {
  kx_test::TempDir dir;
  const fs::path from = dir.Write("new/TavrinAide.exe", "new content");
  fs::permissions(from, fs::perms(0600));
  const fs::path to = dir.Write("app/TavrinAide.exe", "old");
  fs::permissions(to, fs::perms(0750));

  // The target is named with another spelling: it still replaces the one file.
  ASSERT_TRUE(host::copy_file_replace(from.wstring(), dir.wpath() + L"/APP/tavrinaide.EXE"));
  EXPECT_EQ(dir.Read("app/TavrinAide.exe"), "new content");
  EXPECT_EQ(mode_of(to), 0750u);
  EXPECT_EQ(names_in(dir.path() / "app"), std::vector<std::string>{"TavrinAide.exe"});
}

TEST(FsTest, CopyReplaceMakesANewExeExecutable) {
  kx_test::TempDir dir;
  const fs::path from = dir.Write("src.bin", "x");
  fs::permissions(from, fs::perms(0600));
  const mode_t mask = current_umask();
  fs::create_directory(dir.path() / "app");

  ASSERT_TRUE(host::copy_file_replace(from.wstring(), dir.wpath() + L"/app/Helper.EXE"));
  EXPECT_EQ(mode_of(dir.path() / "app/Helper.EXE"), 0777u & ~mask);
  ASSERT_TRUE(host::copy_file_replace(from.wstring(), dir.wpath() + L"/app/data.dll"));
  EXPECT_EQ(mode_of(dir.path() / "app/data.dll"), 0666u & ~mask);
}
#endif

TEST(FsTest, CopyReplaceFailuresLeaveTheTargetAlone) {
  kx_test::TempDir dir;
  dir.Write("app/a.txt", "keep");
  EXPECT_FALSE(host::copy_file_replace(dir.wpath() + L"/missing", dir.wpath() + L"/app/a.txt"));
  EXPECT_EQ(dir.Read("app/a.txt"), "keep");
  // A folder is never replaced by a file.
  fs::create_directory(dir.path() / "app/folder");
  EXPECT_FALSE(host::copy_file_replace(dir.wpath() + L"/app/a.txt", dir.wpath() + L"/app/folder"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "app/folder"));
  EXPECT_EQ(names_in(dir.path() / "app"), (std::vector<std::string>{"a.txt", "folder"}));
}

TEST(FsTest, WriteAtomicReplacesAndKeepsMode) {
  kx_test::TempDir dir;
  const fs::path target = dir.Write("Config.ini", "old");
#ifndef _WIN32
  fs::permissions(target, fs::perms(0640));
#endif
  ASSERT_TRUE(host::write_file_atomic(dir.wpath() + L"/config.INI", "new"));
  EXPECT_EQ(dir.Read("Config.ini"), "new");
#ifndef _WIN32
  EXPECT_EQ(mode_of(target), 0640u);
#endif
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
  EXPECT_FALSE(host::write_file_atomic(dir.wpath() + L"/no/such/folder.ini", "x"));
}

// Streamed files stay out of sight until the whole batch is committed; a batch of a few files
// and a large one are made durable differently.
TEST(FsTest, PendingFilesAppearOnlyWhenCommitted) {
  for (const int count : {3, 20}) {
    kx_test::TempDir dir;
    const fs::path replaced = dir.Write("app/File0.dll", "old");
#ifndef _WIN32
    fs::permissions(replaced, fs::perms(0750));
#endif
    std::vector<host::PendingFile> files(count);
    for (int i = 0; i < count; ++i) {
      const std::wstring name = L"/app/file" + std::to_wstring(i) + L".dll";
      ASSERT_TRUE(files[i].Open(dir.wpath() + name));
      ASSERT_TRUE(files[i].Write("new "));
      ASSERT_TRUE(files[i].Write(std::to_string(i)));
      ASSERT_TRUE(files[i].Close());
    }
    // A target named twice gets the later file.
    ASSERT_TRUE(files.emplace_back().Open(dir.wpath() + L"/app/file1.dll"));
    ASSERT_TRUE(files.back().Write("later 1"));
    ASSERT_TRUE(files.back().Close());
    EXPECT_EQ(dir.Read("app/File0.dll"), "old") << count;

    ASSERT_TRUE(host::commit_files(files)) << count;
    std::vector<std::string> expected{"File0.dll"};
    for (int i = 0; i < count; ++i) {
      const std::string name = i == 0 ? "File0.dll" : "file" + std::to_string(i) + ".dll";
      EXPECT_EQ(dir.Read("app/" + name), (i == 1 ? "later " : "new ") + std::to_string(i)) << name;
      if (i > 0) expected.push_back(name);
    }
#ifndef _WIN32
    EXPECT_EQ(mode_of(replaced), 0750u);
#endif
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path() / "app"), expected) << count;
  }
}

// Nothing of a batch is put in place when one of its files failed, and no temporary stays.
TEST(FsTest, PendingFilesThatFailLeaveNothing) {
  kx_test::TempDir dir;
  dir.Write("app/a.txt", "old a");
  fs::create_directories(dir.path() / "app/folder");
  host::PendingFile folder;
  EXPECT_FALSE(folder.Open(dir.wpath() + L"/app/folder"));
  EXPECT_FALSE(folder.DiskFull());

  std::vector<host::PendingFile> files(2);
  ASSERT_TRUE(files[0].Open(dir.wpath() + L"/app/a.txt"));
  ASSERT_TRUE(files[0].Write("new a"));
  ASSERT_TRUE(files[0].Close());
  ASSERT_TRUE(files[1].Open(dir.wpath() + L"/app/b.txt"));
  ASSERT_TRUE(files[1].Write("half of b"));  // never closed
  EXPECT_FALSE(host::commit_files(files));
  files.clear();
  EXPECT_EQ(dir.Read("app/a.txt"), "old a");
  EXPECT_EQ(names_in(dir.path() / "app"), (std::vector<std::string>{"a.txt", "folder"}));

  {
    host::PendingFile dropped;
    ASSERT_TRUE(dropped.Open(dir.wpath() + L"/app/a.txt"));
    ASSERT_TRUE(dropped.Write("never committed"));
  }
  EXPECT_EQ(dir.Read("app/a.txt"), "old a");
  EXPECT_EQ(names_in(dir.path() / "app"), (std::vector<std::string>{"a.txt", "folder"}));
}

// A copied file arrives whole after what was written before it, whether the kernel copies it
// within one file system or the bytes go through memory from another one (tmpfs); a source that
// cannot be read fails the file, and the batch then puts nothing in place.
TEST(FsTest, PendingFilesCopyWholeFiles) {
  kx_test::TempDir dir;
  std::string bytes(300 << 10, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  dir.Write("app/old.bin", "old");
  const fs::path same_volume = dir.Write("Staged/NEW.bin", bytes);
#ifdef _WIN32
  const fs::path sources[] = {same_volume};
#else
  const fs::path other_volume = "/dev/shm/kx_fs_test_" + std::to_string(getpid()) + ".bin";
  std::ofstream(other_volume, std::ios::binary) << bytes;
  const fs::path sources[] = {same_volume, other_volume};
#endif
  for (const fs::path& source : sources) {
    std::vector<host::PendingFile> files(1);
    ASSERT_TRUE(files[0].Open(dir.wpath() + L"/app/old.bin"));
    ASSERT_TRUE(files[0].Write("head"));
    ASSERT_TRUE(files[0].CopyFrom(source.wstring())) << source;
    ASSERT_TRUE(files[0].Close());
    ASSERT_TRUE(host::commit_files(files)) << source;
    EXPECT_TRUE(dir.Read("app/old.bin") == "head" + bytes) << source;
    dir.Write("app/old.bin", "old");
  }
#ifndef _WIN32
  fs::remove(other_volume);
#endif
  // Found without regard to case, as every host path is.
  std::vector<host::PendingFile> files(2);
  ASSERT_TRUE(files[0].Open(dir.wpath() + L"/app/new.bin"));
  ASSERT_TRUE(files[0].CopyFrom(dir.wpath() + L"/staged/new.bin"));
  ASSERT_TRUE(files[0].Close());
  ASSERT_TRUE(files[1].Open(dir.wpath() + L"/app/old.bin"));
  EXPECT_FALSE(files[1].CopyFrom(dir.wpath() + L"/staged/missing.bin"));
  files[1].Close();
  EXPECT_FALSE(host::commit_files(files));
  files.clear();
  EXPECT_EQ(dir.Read("app/old.bin"), "old");
  EXPECT_EQ(names_in(dir.path() / "app"), std::vector<std::string>{"old.bin"});
}

#ifndef _WIN32
// A linked file is the staged file under a second name: no data is written again, the staged
// download stays, and replacing it by a new download leaves the installed file alone. Where no
// link can be made (another volume, a symbolic link) or the staged file is already linked (the
// two would share one mode) the file is copied.
TEST(FsTest, PendingFilesLinkStagedFiles) {
  kx_test::TempDir dir;
  const std::string bytes(100 << 10, 'x');
  const fs::path staged = dir.Write("Staged/NEW.bin", bytes);
  const fs::path program = dir.Write("Staged/tool.exe", "program");
  dir.Write("app/old.bin", "old");
  fs::permissions(dir.path() / "app/old.bin", fs::perms(0600));
  const fs::path other_volume = "/dev/shm/kx_fs_link_test_" + std::to_string(getpid()) + ".bin";
  std::ofstream(other_volume, std::ios::binary) << "from another volume";
  fs::create_symlink(staged, dir.path() / "Staged/link.bin");

  std::vector<host::PendingFile> files(5);
  ASSERT_TRUE(files[0].Open(dir.wpath() + L"/app/old.bin"));
  ASSERT_TRUE(files[0].LinkFrom(dir.wpath() + L"/staged/new.bin"));
  EXPECT_FALSE(files[0].Write("more"));  // it would change the staged file
  ASSERT_TRUE(files[1].Open(dir.wpath() + L"/app/Tool.exe"));
  ASSERT_TRUE(files[1].LinkFrom(program.wstring()));
  ASSERT_TRUE(files[4].Open(dir.wpath() + L"/app/second.bin"));
  ASSERT_TRUE(files[4].LinkFrom(staged.wstring()));
  ASSERT_TRUE(files[2].Open(dir.wpath() + L"/app/copied.bin"));
  ASSERT_TRUE(files[2].LinkFrom(other_volume.wstring()));
  ASSERT_TRUE(files[3].Open(dir.wpath() + L"/app/resolved.bin"));
  ASSERT_TRUE(files[3].LinkFrom((dir.path() / "Staged/link.bin").wstring()));
  for (host::PendingFile& file : files) ASSERT_TRUE(file.Close());
  ASSERT_TRUE(host::commit_files(files));
  files.clear();
  fs::remove(other_volume);

  EXPECT_TRUE(dir.Read("app/old.bin") == bytes);
  EXPECT_EQ(fs::status(dir.path() / "app/old.bin").permissions(), fs::perms(0600));
  EXPECT_EQ(dir.Read("app/Tool.exe"), "program");
  EXPECT_NE(fs::status(dir.path() / "app/Tool.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(fs::hard_link_count(program), 2u);
  EXPECT_EQ(fs::hard_link_count(staged), 2u);  // old.bin; second.bin is a copy
  EXPECT_TRUE(dir.Read("app/second.bin") == bytes);
  EXPECT_EQ(dir.Read("app/copied.bin"), "from another volume");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "app/resolved.bin")));
  EXPECT_TRUE(dir.Read("app/resolved.bin") == bytes);
  EXPECT_EQ(names_in(dir.path() / "app"),
            (std::vector<std::string>{"Tool.exe", "copied.bin", "old.bin", "resolved.bin",
                                      "second.bin"}));

  // A new download takes the staged name by a rename, as the downloader's does.
  dir.Write("Staged/NEW.bin.part", "newer");
  fs::rename(dir.path() / "Staged/NEW.bin.part", staged);
  EXPECT_TRUE(dir.Read("app/old.bin") == bytes);

  // A linked file that is never committed goes; the staged file stays.
  {
    host::PendingFile dropped;
    ASSERT_TRUE(dropped.Open(dir.wpath() + L"/app/dropped.bin"));
    ASSERT_TRUE(dropped.LinkFrom(staged.wstring()));
  }
  EXPECT_EQ(dir.Read("Staged/NEW.bin"), "newer");
  EXPECT_EQ(fs::hard_link_count(staged), 1u);
  EXPECT_EQ(names_in(dir.path() / "app"),
            (std::vector<std::string>{"Tool.exe", "copied.bin", "old.bin", "resolved.bin",
                                      "second.bin"}));
}
#endif

TEST(FsTest, FileReaderReadsAtAnyOffset) {
  kx_test::TempDir dir;
  dir.Write("Data.bin", "0123456789");
  host::FileReader missing;
  EXPECT_FALSE(missing.Open(dir.wpath() + L"/none.bin"));
  EXPECT_EQ(missing.Size(), -1);

  host::FileReader reader;
  ASSERT_TRUE(reader.Open(dir.wpath() + L"/DATA.bin"));
  EXPECT_EQ(reader.Size(), 10);
  char buffer[8];
  const struct {
    uint64_t offset;
    std::string read;
  } cases[] = {{6, "6789"}, {0, "01234567"}, {9, "9"}, {10, ""}, {50, ""}};
  for (const auto& c : cases) {
    const int64_t n = reader.ReadAt(c.offset, buffer, sizeof buffer);
    ASSERT_GE(n, 0) << c.offset;
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.read) << c.offset;
  }
}

TEST(FsTest, ReadSizeDeleteAndRename) {
  kx_test::TempDir dir;
  const std::wstring root = dir.wpath();
  std::string bytes;
  EXPECT_FALSE(host::read_file(root + L"/none", bytes));
  EXPECT_EQ(host::file_size(root + L"/none"), -1);
  EXPECT_FALSE(host::delete_file(root + L"/none"));

  const std::string binary("a\0b\xff", 4);
  ASSERT_TRUE(host::write_file(root + L"/Data.bin", binary));
  ASSERT_TRUE(host::read_file(root + L"/DATA.BIN", bytes));
  EXPECT_EQ(bytes, binary);
  EXPECT_EQ(host::file_size(root + L"/data.bin"), 4);
  EXPECT_TRUE(host::is_regular_file(root + L"/data.bin"));
  EXPECT_FALSE(host::is_directory(root + L"/data.bin"));

  ASSERT_TRUE(host::write_file(root + L"/Target.bin", "old"));
  ASSERT_TRUE(host::rename_replace(root + L"/data.bin", root + L"/target.BIN"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Target.bin"});
  EXPECT_EQ(dir.Read("Target.bin"), binary);

  fs::create_directory(dir.path() / "sub");
  EXPECT_FALSE(host::delete_file(root + L"/sub"));  // folders are not files
  EXPECT_TRUE(host::delete_file(root + L"/TARGET.bin"));
  EXPECT_FALSE(host::path_exists(root + L"/Target.bin"));
}

TEST(FsTest, ListAndRemoveAll) {
  kx_test::TempDir dir;
  dir.Write("update/a.txt", "1");
  dir.Write("update/Sub/b.txt", "2");
  dir.Write("update/Sub/Deeper/\xE4\xB8\xAD.txt", "3");
  const std::wstring update = dir.wpath() + L"/update";

  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(host::list_directory(dir.wpath() + L"/UPDATE", false, entries));
  ASSERT_EQ(entries.size(), 2u);

  entries.clear();
  ASSERT_TRUE(host::list_directory(update, true, entries));
  std::vector<std::pair<std::wstring, bool>> seen;
  for (const auto& e : entries) seen.emplace_back(e.path, e.is_directory);
  std::sort(seen.begin(), seen.end());
  const std::vector<std::pair<std::wstring, bool>> expected = {
      {update + Native(L"/Sub"), true},
      {update + Native(L"/Sub/Deeper"), true},
      {update + Native(L"/Sub/Deeper/\u4e2d.txt"), false},
      {update + Native(L"/Sub/b.txt"), false},
      {update + Native(L"/a.txt"), false},
  };
  EXPECT_EQ(seen, expected);

  entries.clear();
  EXPECT_FALSE(host::list_directory(dir.wpath() + L"/missing", true, entries));
  EXPECT_TRUE(entries.empty());

  EXPECT_TRUE(host::remove_all(dir.wpath() + L"/Update"));
  EXPECT_FALSE(fs::exists(dir.path() / "update"));
  EXPECT_TRUE(host::remove_all(dir.wpath() + L"/update"));  // nothing left is success
}

}  // namespace

// Long names (85 Chinese characters are 255 bytes here, the most a name may have) leave no room
// for a temporary named after them.
TEST(FsTest, LongNamesInstallThroughShortTemporaries) {
  kx_test::TempDir dir;
  std::wstring long_name;
  for (int i = 0; i < 85; ++i) long_name += L'\u6587';
  ASSERT_EQ(host::wide_to_utf8(long_name).size(), 255u);
  const fs::path from = dir.Write("staged.bin", "content");
  const std::wstring target = dir.wpath() + L"/app/" + long_name;
  ASSERT_TRUE(host::create_directories(dir.wpath() + L"/app"));
  ASSERT_TRUE(host::copy_file_replace(from.wstring(), target));
  ASSERT_TRUE(host::write_file_atomic(target, "again"));
  EXPECT_EQ(names_in(dir.path() / "app"), std::vector<std::string>{host::wide_to_utf8(long_name)});

  const std::wstring temporary = host::temporary_path(target);
  EXPECT_EQ(temporary.rfind(dir.wpath() + L"/app" + host::kPathSeparator, 0), 0u);
  EXPECT_LE(temporary.size() - dir.wpath().size() - 5, 32u);
  EXPECT_NE(host::temporary_path(target), temporary);
}

// What a killed process left goes; a running process's temporaries and other files stay.
TEST(FsTest, StaleTemporariesAreRemoved) {
  kx_test::TempDir dir;
  const std::wstring root = dir.wpath();
  ASSERT_TRUE(host::create_directories(root + L"/sub/deeper"));
  const fs::path stale = kx_test::WriteStaleTemporary(dir.path() / "sub/deeper/a.dll");
  ASSERT_FALSE(stale.empty());
  ASSERT_FALSE(kx_test::WriteStaleTemporary(dir.path() / "b.dll").empty());
  // ".kxtmp<pid>_<n>": the process that made it has ended.
  const std::string name = utf8_name(stale.filename());
  const std::string dead = name.substr(6, name.find('_') - 6);
  dir.Write("sub/.c.dll.kxtmp" + dead + "_7", "an earlier build's name");
  const std::wstring mine = host::temporary_path(root + L"/sub/d.dll");
  ASSERT_TRUE(host::write_file(mine, "being written"));
  dir.Write("sub/.kxtmp" + dead + "_1/inside.txt", "a folder is never a temporary");
  const std::vector<std::string> not_temporaries = {"keep.kxtmp" + dead + "_1", ".kxtmp" + dead,
                                                    ".kxtmp" + dead + "_", ".kxtmp_" + dead};
  for (const std::string& other : not_temporaries) dir.Write("sub/" + other, "other file");

  EXPECT_TRUE(host::remove_stale_temporaries(root));
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (e.is_regular_file()) left.push_back(utf8_name(fs::relative(e.path(), dir.path())));
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"sub/" + host::wide_to_utf8(mine.substr(root.size() + 5)),
                                       "sub/.kxtmp" + dead + "_1/inside.txt"};
  for (const std::string& other : not_temporaries) expected.push_back("sub/" + other);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// A process of an earlier boot with this process's id may have left temporaries of the very
// names this process makes next.
TEST(FsTest, TemporaryNamesLeftUnderOurIdAreSkipped) {
  kx_test::TempDir dir;
  const std::wstring target = dir.wpath() + L"/a.dll";
  const std::string last = host::wide_to_utf8(host::temporary_path(target));
  const size_t underscore = last.rfind('_');
  const unsigned next = std::stoul(last.substr(underscore + 1)) + 1;
  for (unsigned n = next; n < next + 10; ++n) {
    std::ofstream(last.substr(0, underscore + 1) + std::to_string(n)) << "left over";
  }
  ASSERT_TRUE(host::write_file_atomic(target, "new"));
  EXPECT_EQ(dir.Read("a.dll"), "new");
  EXPECT_EQ(names_in(dir.path()).size(), 11u);
}

// What the user may still write, of the volume that holds a folder or a file; nothing for a path
// that does not exist.
TEST(FsTest, FreeSpaceOfTheVolume) {
  kx_test::TempDir dir;
  dir.Write("app/a.bin", "x");
  const int64_t folder = host::free_space(dir.wpath() + L"/app");
  const int64_t file = host::free_space(dir.wpath() + L"/APP/a.bin");
  const auto expected = static_cast<int64_t>(fs::space(dir.path()).available);
  ASSERT_GT(folder, 0);
  // Other programs write on the volume meanwhile.
  EXPECT_LT(std::abs(folder - expected), int64_t{64} << 20);
  EXPECT_LT(std::abs(file - folder), int64_t{64} << 20);
  EXPECT_EQ(host::free_space(dir.wpath() + L"/missing/a.bin"), -1);
  EXPECT_EQ(host::free_space(L""), -1);
}
