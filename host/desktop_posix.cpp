/*
 * Finds the desktop folders from the environment and the XDG user-dirs file. For the user's folder
 * an absolute XDG_DESKTOP_DIR wins, then the entry in the file, then Desktop below the home
 * folder. The public folder comes from its own variable or the build's default. Nothing here
 * checks that a folder exists.
 */
#include "host/desktop.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "host/text.h"
#include "kx_build_settings.h"

namespace host {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string home_dir() {
  std::string home = env("HOME");
  if (!home.empty()) return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// "$HOME/Desktop" with a home of "/" or "/home/u/" must not give a doubled "/".
std::string tidy(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  }
  // The size test keeps a lone "/" as the root, while "/home/u//Desktop/" becomes
  // "/home/u/Desktop".
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The value of one user-dirs.dirs line 'XDG_DESKTOP_DIR="$HOME/..."' or '..."/absolute"'; other
// forms are not valid there and are skipped, as xdg-user-dirs does.
std::optional<std::string> desktop_line_value(std::string_view line, const std::string& home) {
  constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
  // For a blank line the search returns npos, which the cap turns into the line's length, since
  // remove_prefix must not go past the end.
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  std::string value;
  // The name must end here, so "$HOMEDIR/x" is not read as the home folder followed by "DIR/x".
  if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
    if (home.empty()) return std::nullopt;
    value = home;
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') return tidy(value);
    // A backslash makes the next character literal, so an escaped quote does not end the value.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  return std::nullopt;  // no closing quote
}

std::string desktop_from_user_dirs(const std::string& home) {
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') {
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line, found;
  while (std::getline(in, line)) {
    // The last valid line wins, and an invalid one leaves the earlier find alone. A file that
    // cannot be opened yields no lines and so an empty result.
    if (std::optional<std::string> value = desktop_line_value(line, home)) found = *value;
  }
  return found;
}

}  // namespace

std::wstring user_desktop_dir() {
  const std::string from_env = env("XDG_DESKTOP_DIR");
  if (from_env.starts_with('/')) return utf8_to_wide(tidy(from_env));
  const std::string home = home_dir();
  const std::string from_file = desktop_from_user_dirs(home);
  if (!from_file.empty()) return utf8_to_wide(from_file);
  return home.empty() ? std::wstring() : utf8_to_wide(tidy(home + "/Desktop"));
}

std::wstring common_desktop_dir() {
  const std::string from_env = env("KX_PUBLIC_DESKTOP");
  return utf8_to_wide(from_env.empty() ? std::string(kx_build::kPublicDesktopDefault) : from_env);
}

}  // namespace host
