// extract_bench ARCHIVE FOLDER: one extraction of a product package, as the update worker makes
// it; prints the result and the seconds. extract_vs_unzip.sh runs it under /usr/bin/time.
#include <chrono>
#include <cstdio>
#include <string>

#include "host/fs.h"
#include "host/text.h"
#include "launcher_core/package.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: extract_bench ARCHIVE FOLDER\n");
    return 2;
  }
  const std::wstring archive = host::utf8_to_wide(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  const int result = launcher_core::install_package(archive, host::utf8_to_wide(argv[2]),
                                                    host::file_size(archive));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("result %d seconds %.3f\n", result, seconds.count());
  return result == 0 ? 0 : 1;
}
