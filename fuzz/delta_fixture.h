// The installed file the delta targets work against: fixed bytes, so that the seed corpora's
// patches and chunk maps are of versions of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/temp_folder.h"

inline std::string fuzz_earlier_version() {
  std::string bytes(256 << 10, '\0');
  uint64_t state = 0x9e3779b97f4a7c15;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state);
  }
  return bytes;
}

// The fixed file on disk, written once per run.
inline const std::filesystem::path& fuzz_installed_file() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path path = fuzz_temp_folder() / "installed.bin";
    std::ofstream(path, std::ios::binary) << fuzz_earlier_version();
    return path;
  }();
  return file;
}
