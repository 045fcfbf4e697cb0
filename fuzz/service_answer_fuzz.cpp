// The answers of the service API: the update check and the channel package configuration.
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "kx_common/skin/channel_answer.h"
#include "launcher_core/check_answer.h"

// Both readers get the same bytes as a view with no terminator, so neither may read beyond the
// given size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  launcher_core::CheckAnswer check;
  if (!launcher_core::read_check_answer(body, check)) {
    // A refused body must leave nothing behind; a reader that filled fields before failing would
    // trip this.
    fuzz_check(check.meta_xml.empty() && check.content.empty() && check.version == 0);
  }
  kx_common::skin::ChannelAnswer channel;
  if (kx_common::skin::read_channel_answer(body, channel) != kx_common::skin::AnswerKind::kServed) {
    // This holds for each kind other than kServed, not only for text that does not parse.
    fuzz_check(channel.update_url.empty() && channel.install_url.empty() &&
               channel.shortcut_name.empty());
  }
  return 0;
}
