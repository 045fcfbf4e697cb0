// PE and ELF files with and without version information, written once per suite by
// tests/host/fixtures/make_version_fixtures.py into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace kx_test {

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

}  // namespace kx_test
