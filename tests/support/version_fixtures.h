// PE and ELF files with and without version information, written once per suite by
// tests/host/fixtures/make_version_fixtures.py into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace kx_test {

#ifdef _WIN32
// Under Wine, which runs no Linux program, the script has written them before the suite runs
// (windows.cmake), into KX_VERSION_FIXTURES.
class VersionFixtures : public testing::Test {
 protected:
  static std::wstring Fixture(const char* name) {
    return (std::filesystem::path(KX_VERSION_FIXTURES) / name).wstring();
  }
};
#else
class VersionFixtures : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string command = "python3 '" KX_SOURCE_DIR
                                "/tests/host/fixtures/make_version_fixtures.py' '" +
                                dir_->path().string() + "'";
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override { ASSERT_TRUE(made_) << "fixture script failed"; }
  static std::wstring Fixture(const char* name) { return (dir_->path() / name).wstring(); }

  static inline TempDir* dir_ = nullptr;
  static inline bool made_ = false;
};
#endif

}  // namespace kx_test
