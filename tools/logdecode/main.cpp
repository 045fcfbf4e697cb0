// logdecode [--key KEY] [FILE]: prints a log file with its scrambled lines deciphered.
// Reads standard input when FILE is missing or "-".
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "kx_build_settings.h"
#include "kx_common/log/logger.h"

namespace {

constexpr char kUsage[] = "usage: logdecode [--key KEY] [FILE]\n";

// Each line is decoded by itself and printed with a newline, so a last line without one gains it.
// Reaching the end of the input sets only the eof and fail bits, so bad() is what tells a real
// read error, and the flush before it brings a failed write into the result.
bool decode_stream(std::istream& in, const std::string& key) {
  std::string line;
  while (std::getline(in, line)) std::cout << decode_log_line(line, key) << '\n';
  std::cout.flush();
  return !in.bad() && std::cout.good();
}

}  // namespace

int main(int argc, char** argv) {
  std::string key = kx_build::kLogKey;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    // A --key in last place has no value and, starting with a dash, falls through to the usage
    // error.
    if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      key = argv[++i];
    } else if (file == nullptr && (std::strcmp(argv[i], "-") == 0 || argv[i][0] != '-')) {
      file = argv[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }

  if (file == nullptr || std::strcmp(file, "-") == 0) {
    if (decode_stream(std::cin, key)) return 0;
    std::cerr << "logdecode: cannot read standard input\n";
    return 1;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in || !decode_stream(in, key)) {
    std::cerr << "logdecode: cannot read " << file << '\n';
    return 1;
  }
  return 0;
}
