/*
 * Turns the command line into a filled Options or a message for the user. Arguments are read as
 * pairs of name and value: numbers, the rate, the scheme and the secret file have checks of their
 * own, while plain text is stored through a table of names and target strings. The build's
 * identity and secret are set first, so that a pair can replace them. Whether enough was given is
 * judged last, when the whole line has been read.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#include "kx_build_settings.h"

namespace update_service {

const char kUsage[] =
    "usage: update_service --cert FILE --key FILE --root DIR [--port N] [--port-file FILE]\n"
    "                      [--log FILE] [--faults FILE] [--app-id ID] [--busi-type TYPE]\n"
    "                      [--secret-file FILE] [--time-window-ms N] [--parent-pid PID]\n"
    "                      [--rate-limit BITS_PER_SECOND[k|M]]\n"
    "       update_service --scheme http --root DIR ...   (clear text, no certificate)\n";

namespace {

// The whole text must be the number: "80x", a leading space or plus sign, an empty text and a
// value too big for Number all fail. An unsigned Number refuses a minus sign as well, which keeps
// --parent-pid from taking one.
template <typename Number>
bool parse_number(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// A number of bits per second with an optional decimal "k" or "M".
bool parse_rate(std::string_view text, int64_t& bits) {
  int64_t unit = 1;
  if (text.ends_with('k') || text.ends_with('M')) {
    unit = text.back() == 'k' ? 1000 : 1000000;
    text.remove_suffix(1);
  }
  // The limit is divided before bits is multiplied, so the product cannot overflow. For "20M", 20
  // is below INT64_MAX / 1000000 and bits becomes 20000000. Zero is refused: to have no limit,
  // leave the option out.
  return parse_number(text, bits) && bits > 0 && bits <= INT64_MAX / unit && (bits *= unit) > 0;
}

// The secret stays off the command line, where every user of the machine could read it.
bool read_secret(const std::string& path, std::string& secret) {
  std::ifstream in(path, std::ios::binary);
  // Takes the first line only; an empty file fails here. The loop below drops the carriage return
  // that a CRLF file leaves at the end.
  if (!in || !std::getline(in, secret)) return false;
  while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
  return !secret.empty();
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
  options.app_id = kx_build::kAppId2;
  options.busi_type = kx_build::kBusiType2;
  options.secret = kx_build::kSignSecret;
  const std::pair<std::string_view, std::string*> text_options[] = {
      {"--port-file", &options.port_file},
      {"--cert", &options.cert},
      {"--key", &options.key},
      {"--root", &options.root},
      {"--log", &options.log},
      {"--faults", &options.faults},
      {"--app-id", &options.app_id},
      {"--busi-type", &options.busi_type}};
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    // Every option needs a value, so a name at the end of the line fails here before it is even
    // looked up.
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(name);
      return false;
    }
    const std::string value = argv[++i];
    if (name == "--port") {
      if (!parse_number(value, options.port) || options.port < 0 || options.port > 65535) {
        error = "--port takes a number from 0 to 65535";
        return false;
      }
    } else if (name == "--time-window-ms") {
      if (!parse_number(value, options.time_window_ms) || options.time_window_ms < 0) {
        error = "--time-window-ms takes a number of milliseconds";
        return false;
      }
    } else if (name == "--rate-limit") {
      if (!parse_rate(value, options.rate_limit_bits)) {
        error = "--rate-limit takes bits per second, e.g. 20M";
        return false;
      }
    } else if (name == "--parent-pid") {
      if (!parse_number(value, options.parent_pid)) {
        error = "--parent-pid takes a process id";
        return false;
      }
    } else if (name == "--scheme") {
      if (value != "http" && value != "https") {
        error = "--scheme takes http or https";
        return false;
      }
      options.plain_http = value == "http";
    } else if (name == "--secret-file") {
      if (!read_secret(value, options.secret)) {
        error = "cannot read a secret from " + value;
        return false;
      }
    } else {
      auto match = std::find_if(std::begin(text_options), std::end(text_options),
                                [&](const auto& option) { return option.first == name; });
      if (match == std::end(text_options)) {
        error = "unknown option " + std::string(name);
        return false;
      }
      *match->second = value;
    }
  }
  // Checked after the loop so that --scheme may stand before or after the other options. An empty
  // value counts as absent.
  if (options.root.empty() ||
      (!options.plain_http && (options.cert.empty() || options.key.empty()))) {
    error = "--cert, --key and --root are required";
    return false;
  }
  return true;
}

}  // namespace update_service
