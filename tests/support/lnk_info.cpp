#include "support/lnk_info.h"

#include "support/run_program.h"

namespace kx_test {

std::string LnkInfo(const std::filesystem::path& link) {
  std::string output;
  RunCaptured({"lnkinfo", link.string()}, 20000, output);
  return output;
}

std::string LnkField(const std::string& info, const std::string& name) {
  const size_t at = info.find("\t" + name + "\t");
  if (at == std::string::npos) return {};
  const size_t begin = info.find(": ", at) + 2;
  return info.substr(begin, info.find('\n', begin) - begin);
}

}  // namespace kx_test
