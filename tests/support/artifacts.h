// Where a test keeps what it saw (screenshots, differences): a folder of its own under
// build/test_artifacts/, so that tests running side by side, the instances of one parametrised
// test among them, never write and read back the same file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kx_test {

// Called while a test runs (from its fixture, say).
inline std::string test_artifacts(const std::string& group) {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test.test_suite_name()) + "." + test.name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string dir = std::string(KX_BIN_DIR) + "/../test_artifacts/" + group + "/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kx_test
