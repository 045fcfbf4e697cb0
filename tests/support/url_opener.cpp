/*
 * Puts a folder with a small xdg-open script first on PATH while the object lives, and reads back
 * the arguments the script appended to a file beside itself.
 */
#include "support/url_opener.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kx_test {

UrlOpener::UrlOpener() {
  const char* path = std::getenv("PATH");
  old_path_ = path ? path : "";
  const std::filesystem::path script = dir_.Write(
      "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened.txt\"\n");
  // A search of PATH passes over files that are not executable.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Only programs started from here on inherit the change.
  setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
}

UrlOpener::~UrlOpener() {
  setenv("PATH", old_path_.c_str(), 1);
}

std::vector<std::string> UrlOpener::Opened() const {
  std::istringstream lines(dir_.Read("opened.txt"));
  std::vector<std::string> opened;
  for (std::string line; std::getline(lines, line);) opened.push_back(line);
  return opened;
}

}  // namespace kx_test
