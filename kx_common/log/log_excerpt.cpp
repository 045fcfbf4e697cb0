#include "kx_common/log/logger.h"

namespace {

constexpr size_t kExcerptBytes = 4096;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string log_excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return std::string(text);
  // Cut before a character, so that a reader sees no broken one at the end.
  size_t cut = kExcerptBytes;
  while (cut > 0 && is_continuation_byte(text[cut])) --cut;
  return std::string(text.substr(0, cut)) + "...[" + std::to_string(text.size()) + " bytes]";
}
