#include "host/text.h"
#include "kx_common/log/logger.h"

namespace {

constexpr size_t kExcerptBytes = 4096;

}  // namespace

std::string log_excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return std::string(text);
  // Cut before a character, so that a reader sees no broken one at the end.
  return std::string(host::utf8_prefix(text, kExcerptBytes)) + "...[" +
         std::to_string(text.size()) + " bytes]";
}
