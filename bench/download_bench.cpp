// download_bench URL PATH: one CurlDownloader transfer, as the update worker makes it; prints
// the bytes and seconds. The CA bundle is "cacert.pem" beside this program, as for the launcher,
// so download_vs_curl.sh runs a copy of it from a folder of its own.
#include <chrono>
#include <cstdio>
#include <string>

#include "host/fs.h"
#include "host/text.h"
#include "kx_common/curl/curl_downloader_new.h"
#include "kx_common/net/curl_setup.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: download_bench URL PATH\n");
    return 2;
  }
  if (!kx_common::net::global_init()) return 1;
  const std::wstring path = host::utf8_to_wide(argv[2]);
  CurlDownloader downloader;
  const auto start = std::chrono::steady_clock::now();
  const int result = downloader.DownloadFile(argv[1], path, nullptr, nullptr);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("result %d bytes %lld seconds %.3f\n", result,
              static_cast<long long>(host::file_size(path)), seconds.count());
  return result == 0 ? 0 : 1;
}
