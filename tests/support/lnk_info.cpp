#include "support/lnk_info.h"

#include <cstdio>

namespace kx_test {

#ifndef _WIN32
std::string LnkInfo(const std::filesystem::path& link, const std::string& codepage) {
  const std::string option = codepage.empty() ? std::string() : "-c " + codepage + " ";
  const std::string command = "lnkinfo " + option + "'" + link.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}
#endif

std::string LnkField(const std::string& info, const std::string& name) {
  const size_t at = info.find("\t" + name + "\t");
  if (at == std::string::npos) return {};
  const size_t begin = info.find(": ", at) + 2;
  return info.substr(begin, info.find('\n', begin) - begin);
}

}  // namespace kx_test
