// Whole-file reads and writes, sizes, listings, folder removal and resources written to files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/path.h"
#include "host/resource.h"
#include "kx_common/other/other.h"
#include "support/temp_dir.h"

namespace oh = kx_common::other_helper;
namespace fs = std::filesystem;

namespace {

// The zero bytes and the 0xFF show that a resource is copied by its length: a copy that stopped at
// the first NUL would hold nothing.
const unsigned char kIconBytes[] = {0x00, 0x00, 0x01, 0x00, 'i', 'c', 'o', 0xFF};
// Registered during static initialisation, so the resource exists before a test runs. Number 132
// of this type has no registration, and the SaveResource tests rely on that gap.
const host::ResourceRegistration kIcon(L"FILESTEST", 131, kIconBytes, sizeof kIconBytes);
// Has a valid address but length 0, so there is an entry with nothing to write.
const host::ResourceRegistration kEmpty(L"FILESTEST", 133, kIconBytes, 0);

// Takes the list by value, so braced lists and temporaries can be sorted too. Both sides of a
// comparison go through it, because directory listings come in no fixed order.
std::vector<std::wstring> sorted(std::vector<std::wstring> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

TEST(Files, WriteThenLoadAndSize) {
  kx_test::TempDir dir;
  const std::wstring path = dir.wpath() + L"/pin.dat";
  // The explicit count keeps the bytes after the NUL: a, NUL, b, CR, LF, c make 6, where the
  // constructor without a count would stop after one. CR LF would change the length if reading or
  // writing translated line ends.
  const std::string bytes("a\0b\r\nc", 6);
  EXPECT_TRUE(oh::write_file(path, bytes.data(), bytes.size()));
  EXPECT_EQ(oh::load_file_bytes(path), bytes);
  EXPECT_EQ(oh::get_file_size(path), 6u);

  // An existing file is truncated, not overwritten in place.
  EXPECT_TRUE(oh::write_file(path, "xy", 2));
  EXPECT_EQ(dir.Read("pin.dat"), "xy");
  // A null pointer is accepted when the length is 0: the file is cut to nothing but stays.
  EXPECT_TRUE(oh::write_file(path, nullptr, 0));
  EXPECT_EQ(oh::get_file_size(path), 0u);
  EXPECT_TRUE(fs::exists(dir.path() / "pin.dat"));
}

TEST(Files, FailuresGiveEmptyZeroOrFalse) {
  kx_test::TempDir dir;
  // The parent folders are absent, so the write must fail, and the later check on "no" shows that
  // it does not create them on the way.
  const std::wstring missing = dir.wpath() + L"/no/such/file";
  EXPECT_EQ(oh::load_file_bytes(missing), "");
  // Zero is also the size of an empty file, so a caller cannot tell the two apart by this result.
  EXPECT_EQ(oh::get_file_size(missing), 0u);
  EXPECT_EQ(oh::get_file_size(dir.wpath()), 0u);  // a folder has no file size
  EXPECT_FALSE(oh::write_file(missing, "x", 1));
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
  // Bytes promised but not given: nothing is written, not even an empty file.
  const std::wstring promised = dir.wpath() + L"/promised.dat";
  EXPECT_FALSE(oh::write_file(promised, nullptr, 3));
  EXPECT_FALSE(fs::exists(dir.path() / "promised.dat"));
}

TEST(Files, NamesResolveWithoutRegardToCase) {
  kx_test::TempDir dir;
  dir.Write("Config/Config.ini", "[a]\n");
  EXPECT_EQ(oh::load_file_bytes(dir.wpath() + L"/config/config.INI"), "[a]\n");
  // The write must reach the existing file although both parts of the path are spelled
  // differently. Where the file system tells case apart, the path as given would name a second
  // folder.
  EXPECT_TRUE(oh::write_file(dir.wpath() + L"/CONFIG/config.ini", "[b]\n", 4));
  EXPECT_EQ(dir.Read("Config/Config.ini"), "[b]\n");
  // One folder, under the spelling it had: no second one in another case.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Config"});
}

// A tree of nine files, five of them at the top. The folder dir.txt carries an extension itself,
// which separates the rules about names from those about files and folders.
class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "b.TXT", "c.log", "noext", "x.tar.gz", "sub/d.txt",
                             "sub/e.bin", "sub/deeper/f.log", "dir.txt/g.txt"}) {
      dir_.Write(name, "x");
    }
  }
  std::wstring at(const wchar_t* name) const { return host::join(dir_.wpath(), name); }
  std::vector<std::wstring> List(bool recursive, const wchar_t* extensions, bool files_only) {
    std::vector<std::wstring> files;
    EXPECT_TRUE(oh::list_files(dir_.wpath(), files, recursive, extensions, files_only));
    return sorted(files);
  }
  kx_test::TempDir dir_;
};

TEST_F(ListFiles, ExtensionsMatchExactlyWithCase) {
  EXPECT_EQ(List(false, L".txt", true), sorted({at(L"a.txt")}));
  EXPECT_EQ(List(false, L".TXT,.log", true), sorted({at(L"b.TXT"), at(L"c.log")}));
  EXPECT_EQ(List(false, L".gz", true), sorted({at(L"x.tar.gz")}));  // from the last dot
  // The folder sub does not match .txt, yet d.txt inside it is found: the filter does not stop the
  // descent. With files_only, dir.txt is left out while its g.txt is listed.
  EXPECT_EQ(List(true, L".txt", true),
            sorted({at(L"a.txt"), at(L"sub/d.txt"), at(L"dir.txt/g.txt")}));
}

TEST_F(ListFiles, FoldersOnlyWhenAskedAndExtensionsApplyToThemToo) {
  EXPECT_EQ(List(false, nullptr, true),
            sorted({at(L"a.txt"), at(L"b.TXT"), at(L"c.log"), at(L"noext"), at(L"x.tar.gz")}));
  EXPECT_EQ(List(false, nullptr, false),
            sorted({at(L"a.txt"), at(L"b.TXT"), at(L"c.log"), at(L"noext"), at(L"x.tar.gz"),
                    at(L"sub"), at(L"dir.txt")}));
  EXPECT_EQ(List(true, L".txt", false),
            sorted({at(L"a.txt"), at(L"sub/d.txt"), at(L"dir.txt"), at(L"dir.txt/g.txt")}));
  EXPECT_EQ(List(true, nullptr, true).size(), 9u);
}

TEST_F(ListFiles, AppendsToTheCallersList) {
  std::vector<std::wstring> files{L"kept"};
  EXPECT_TRUE(oh::list_files(dir_.wpath(), files, false, L".log", true));
  EXPECT_EQ(files, (std::vector<std::wstring>{L"kept", at(L"c.log")}));
}

TEST(ListFilesMissing, MissingFolderIsTrueAndEmpty) {
  kx_test::TempDir dir;
  std::vector<std::wstring> files;
  // A true result without entries therefore does not prove that the folder exists.
  EXPECT_TRUE(oh::list_files(dir.wpath() + L"/absent", files, true, L".txt", true));
  EXPECT_TRUE(files.empty());
}

TEST(RemoveDirectory, RemovesEverythingAndRecreatesOnlyWhenAsked) {
  kx_test::TempDir dir;
  dir.Write("update/a/b.bin", "x");
  dir.Write("update/c.bin", "y");
  // With true the folder is gone afterwards; with false, as below, it is left in place but empty.
  EXPECT_TRUE(oh::remove_directory(dir.wpath() + L"/update", true));
  EXPECT_FALSE(fs::exists(dir.path() / "update"));

  dir.Write("staging/a/b.bin", "x");
  EXPECT_TRUE(oh::remove_directory(dir.wpath() + L"/staging", false));
  EXPECT_TRUE(fs::is_directory(dir.path() / "staging"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "staging"));
}

TEST(RemoveDirectory, MissingPathIsTrueAndNotCreated) {
  kx_test::TempDir dir;
  // Even false, which leaves an emptied folder behind, does not create one that was missing.
  for (bool keep_removed : {true, false}) {
    EXPECT_TRUE(oh::remove_directory(dir.wpath() + L"/absent", keep_removed));
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));
  }
}

TEST(SaveResource, WritesTheResourceBytes) {
  kx_test::TempDir dir;
  const std::wstring path = dir.wpath() + L"/logo.ico";
  EXPECT_TRUE(oh::save_resource_to_file(131, L"FILESTEST", path));
  EXPECT_EQ(dir.Read("logo.ico"), std::string(kIconBytes, kIconBytes + sizeof kIconBytes));
}

TEST(SaveResource, MissingResourceFailsAndTouchesNoFile) {
  kx_test::TempDir dir;
  const std::wstring path = dir.wpath() + L"/logo.ico";
  EXPECT_FALSE(oh::save_resource_to_file(132, L"FILESTEST", path));
  EXPECT_FALSE(oh::save_resource_to_file(133, L"FILESTEST", path));  // size 0
  EXPECT_FALSE(oh::save_resource_to_file(131, L"NOSUCHTYPE", path));
  EXPECT_FALSE(oh::save_resource_to_file(131, nullptr, path));
  // The four failed calls share one path, so a single check covers them.
  EXPECT_FALSE(fs::exists(path));
  // A resource that could not be written is a failure too.
  EXPECT_FALSE(oh::save_resource_to_file(131, L"FILESTEST", dir.wpath() + L"/no/such/logo.ico"));
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
}
