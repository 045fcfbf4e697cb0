/*
 * Runs lnkinfo on a link file and picks single values out of its output by field name.
 */
#include "support/lnk_info.h"

#include <vector>

#include "support/run_program.h"

namespace kx_test {

#ifndef _WIN32
std::string LnkInfo(const std::filesystem::path& link, const std::string& codepage) {
  std::vector<std::string> argv{"lnkinfo"};
  if (!codepage.empty()) argv.insert(argv.end(), {"-c", codepage});
  argv.push_back(link.string());
  std::string output;
  RunCaptured(argv, 20000, output);
  return output;
}
#endif

std::string LnkField(const std::string& info, const std::string& name) {
  const size_t at = info.find("\t" + name + "\t");
  if (at == std::string::npos) return {};
  // The first ": " after the name ends the tab padding, so a value may hold ": " itself.
  const size_t begin = info.find(": ", at) + 2;
  return info.substr(begin, info.find('\n', begin) - begin);
}

}  // namespace kx_test
