/*
 * Recognizes an enciphered entry by the shape Logger::Write gives it, hexadecimal header, dash,
 * hexadecimal message, and deciphers both halves separately.
 */
#include "kx_common/log/logger.h"

namespace {

// What the text cipher writes: pairs of uppercase hexadecimal digits.
bool is_cipher_text(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

std::string decode_log_line(std::string_view line, std::string_view key) {
  // Log lines end in CR LF; a CR left behind would fail the digit test on the message.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Hexadecimal digits contain no dash, so the first one is the separator.
  const size_t dash = line.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::string(line);
  const std::string_view header = line.substr(0, dash);
  const std::string_view message = line.substr(dash + 1);
  if (!is_cipher_text(header) || !is_cipher_text(message)) return std::string(line);
  namespace oh = kx_common::other_helper;
  return oh::decrypt_text(header, key) + " " + oh::decrypt_text(message, key);
}
