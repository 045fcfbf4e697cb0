#include "host/text.h"
#include "kx_common/log/logger.h"

namespace {

constexpr size_t kExcerptBytes = 4096;

// Control characters as escapes, so that an outside text stays on its own line: a CR LF followed
// by a made-up header would otherwise read as an entry of its own. Bytes of multi-byte characters
// are never below 0x20, whatever the code page.
std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

}  // namespace

std::string log_excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return escape_controls(text);
  // Cut before a character, so that a reader sees no broken one at the end.
  return escape_controls(host::utf8_prefix(text, kExcerptBytes)) + "...[" +
         std::to_string(text.size()) + " bytes]";
}
