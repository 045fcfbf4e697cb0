/*
 * Makes one randomly named folder under the system's temporary directory on the first call and
 * returns the same path on later calls.
 */
#include "fuzz/temp_folder.h"

#include <cstdlib>
#include <random>
#include <string>

namespace {

std::filesystem::path& folder() {
  static std::filesystem::path path;
  return path;
}

void remove_folder() {
  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
}

}  // namespace

std::filesystem::path fuzz_temp_folder() {
  if (folder().empty()) {
    std::random_device random;
    folder() = std::filesystem::temp_directory_path() / ("kx_fuzz_" + std::to_string(random()));
    std::filesystem::create_directories(folder());
    // Registered after the static path is constructed, so at exit the handler runs before that
    // path is destroyed.
    std::atexit(remove_folder);
  }
  return folder();
}
