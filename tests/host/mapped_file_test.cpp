/*
 * Checks that host::MappedFile carries bytes written through its mapping into the file, and that
 * calls which cannot map something return false. Each test works in its own TempDir and compares
 * against dir.Read, which does not go through the mapping under test. A written file is closed
 * before its content is checked.
 */
#include "host/mapped_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif
#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(MappedFile, WrittenBytesReachTheFileAlsoAfterTheirPagesWereLetGo) {
  kx_test::TempDir dir;
  const std::wstring path = (dir.path() / "made.bin").wstring();
  // 12298 bytes: three whole pages of 4096 and ten bytes of a fourth, so the size is no multiple
  // of the page.
  const size_t size = 3 * 4096 + 10;
  {
    host::MappedFile file;
    ASSERT_TRUE(file.Create(path, size));
    ASSERT_NE(file.mutable_data(), nullptr);
    EXPECT_EQ(file.size(), size);
    std::memset(file.mutable_data(), 'a', 4096);
    file.Release(0, 4096 + 1);  // the start of the next page too
    std::memset(file.mutable_data() + 4096, 'b', size - 4096);
    EXPECT_EQ(file.data()[0], 'a');  // brought back from the file
    ASSERT_TRUE(file.Close());
  }
  EXPECT_EQ(dir.Read("made.bin"), std::string(4096, 'a') + std::string(size - 4096, 'b'));

  host::MappedFile read;
  ASSERT_TRUE(read.OpenRead(path));
  EXPECT_EQ(read.mutable_data(), nullptr);
  ASSERT_EQ(read.size(), size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), size), dir.Read("made.bin"));
}

TEST(MappedFile, CreatingEmptiesAnExistingFileAndEmptyFilesMapToNothing) {
  kx_test::TempDir dir;
  const fs::path path = dir.Write("old.bin", "old content");
  host::MappedFile file;
  // The old content has 11 bytes; four zero bytes afterwards, not "old ", show that it was dropped
  // rather than cut short.
  ASSERT_TRUE(file.Create(path.wstring(), 4));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(dir.Read("old.bin"), std::string(4, '\0'));

  host::MappedFile empty;
  ASSERT_TRUE(empty.OpenRead(dir.Write("empty.bin", "").wstring()));
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.data(), nullptr);
}

TEST(MappedFile, WhatCannotBeMappedFailsTheCall) {
  kx_test::TempDir dir;
  host::MappedFile file;
  EXPECT_FALSE(file.OpenRead((dir.path() / "missing").wstring()));
  EXPECT_FALSE(file.OpenRead(dir.wpath()));  // a folder
  EXPECT_FALSE(file.Create((dir.path() / "no/such/folder/file").wstring(), 10));

  // A file that may not grow so far fails when it is created, not when its pages are written.
#ifdef _WIN32
  // No disk here holds a pebibyte.
  EXPECT_FALSE(file.Create((dir.path() / "large").wstring(), uint64_t{1} << 50));
#else
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignored,
  // it lets the call fail with an error instead.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit drops, to 1 MiB against the 2 MiB requested, so it can be raised again
  // without privileges.
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool created = file.Create((dir.path() / "large").wstring(), 2 << 20);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(created);
#endif
}

}  // namespace
