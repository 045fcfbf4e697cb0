// The relaunch text the updater copy decodes: as enciphered text, and as the JSON inside, which
// must come back through the encoder unchanged or with its notes cut to fit a command line.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "helper_launcher/relaunch_text.h"
#include "kx_build_settings.h"
#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  RelaunchText text;
  read_relaunch_json(oh::decrypt_text(input, kx_build::kCmdLineKey), text);

  if (!read_relaunch_json(input, text)) return 0;
  const std::wstring encoded = encode_relaunch_text(text);
  RelaunchText back;
  fuzz_check(
      read_relaunch_json(oh::decrypt_text(oh::wide_to_utf8(encoded), kx_build::kCmdLineKey), back));
  fuzz_check(back.xml_url == text.xml_url);
  fuzz_check(back.update_type == text.update_type);
  constexpr std::string_view kCutMark = "…";
  if (encoded.size() <= 32766 && back.update_content != text.update_content) {
    fuzz_check(back.update_content.ends_with(kCutMark));
    const std::string_view kept(back.update_content.data(),
                                back.update_content.size() - kCutMark.size());
    fuzz_check(std::string_view(text.update_content).starts_with(kept));
  }
  // Only a list address too long by itself may leave the text too long.
  if (encoded.size() > 32766) {
    RelaunchText bare = text;
    bare.update_content.clear();
    fuzz_check(encode_relaunch_text(bare).size() + 2 * kCutMark.size() > 32766);
  }
  return 0;
}
