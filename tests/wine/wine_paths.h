// Paths between the Linux tests and the Windows programs they run under Wine.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kx_test {

// A Linux path as Wine's programs see it: on drive Z:, which is the root folder.
inline std::string windows_path(const std::filesystem::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kx_test
