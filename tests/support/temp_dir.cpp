/*
 * Makes a randomly named folder when the object is built and removes it with its contents at the
 * end. Writing and reading take UTF-8 paths relative to that folder and pass the bytes through
 * unchanged, in binary mode.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace kx_test {

TempDir::TempDir() {
  // A new folder of a random name, as mkdtemp makes, on every platform.
  std::random_device random;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("kx_test_" + std::to_string(random()));
    // False for a folder that already exists, so a name somebody else holds leads to another draw
    // instead of a shared folder.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "no temporary folder could be made";
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Test names are UTF-8, whatever the system's narrow code page.
std::filesystem::path utf8_path(const std::string& relative) {
  return std::filesystem::path(std::u8string(relative.begin(), relative.end()));
}

}  // namespace

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = path_ / utf8_path(relative);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string TempDir::Read(const std::string& relative) const {
  // A missing file reads as an empty string, not as an error.
  std::ifstream in(path_ / utf8_path(relative), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kx_test
