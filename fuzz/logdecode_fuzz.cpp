// logdecode's line decoder: any line, and a scrambled line made of the input, which must decode
// to its plain layout.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "kx_build_settings.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  decode_log_line(input, kx_build::kLogKey);

  // The logger enciphers header and message apart and joins them with "-".
  const size_t half = input.size() / 2;
  const std::string header(input.substr(0, half));
  const std::string message(input.substr(half));
  namespace oh = kx_common::other_helper;
  const std::string line = oh::encrypt_text(header, kx_build::kLogKey) + "-" +
                           oh::encrypt_text(message, kx_build::kLogKey);
  if (!header.empty())
    fuzz_check(decode_log_line(line, kx_build::kLogKey) == header + " " + message);
  return 0;
}
