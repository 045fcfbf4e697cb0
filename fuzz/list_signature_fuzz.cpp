// The signature and version reader of update lists, with the keys a launcher carries: a key whose
// signatures the seed corpus holds (its private half was thrown away once the seeds were signed)
// and another one.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "launcher_core/list_signature.h"

namespace {

constexpr int kRunning = 1141;
constexpr std::string_view kBlockStart = "<!--KX-LIST-SIGNATURE";

const std::vector<launcher_core::UpdateKey>& Keys() {
  static const std::vector<launcher_core::UpdateKey> keys = [] {
    std::vector<launcher_core::UpdateKey> parsed;
    fuzz_check(launcher_core::parse_update_keys(
        "92cb78b2b591cfc192dfd0c2ce95203556bd6a1880596c17aed98e24b44fc99e,"
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        parsed));
    return parsed;
  }();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const launcher_core::ListCheck check = launcher_core::check_list(text, Keys(), kRunning);
  fuzz_check(!launcher_core::describe(check, kRunning).empty());
  fuzz_check((check.trust == launcher_core::ListTrust::kUnsigned) ==
             (text.find(kBlockStart) == std::string_view::npos));
  if (check.trust == launcher_core::ListTrust::kVerified) {
    // What the engine reads is the signed list: the block follows it, the version is in it.
    fuzz_check(check.signed_size < size);
    fuzz_check(text.substr(check.signed_size).starts_with(kBlockStart));
    fuzz_check(text.substr(0, check.signed_size).find(kBlockStart) == std::string_view::npos);
    int version = 0;
    fuzz_check(launcher_core::read_release_version(text.substr(0, check.signed_size), version));
    fuzz_check(version == check.release_version && version >= kRunning);
  }
  int version = 0;
  if (launcher_core::read_release_version(text, version)) fuzz_check(version > 0);
  std::vector<launcher_core::UpdateKey> keys;
  if (launcher_core::parse_update_keys(text, keys)) fuzz_check(keys.size() <= 2);
  return 0;
}
