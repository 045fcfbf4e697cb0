/*
 * Checks how the user's and the common desktop folder are found, steering both lookups through
 * environment variables and files in temporary folders. The user's folder comes from
 * XDG_DESKTOP_DIR, else from user-dirs.dirs in the config folder, else it is Desktop in HOME. The
 * fixture clears the first source and redirects the other two, so a test adds just the source it
 * is about. ScopedEnv objects nest: each puts back what it found, so they must end in reverse
 * order, as locals and members do.
 */
#include "host/desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/text.h"
#include "kx_build_settings.h"
#include "support/temp_dir.h"

namespace {

// Sets or clears an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  // The old value is copied before Set(), since setenv may invalidate what getenv returned. For a
  // variable that was not set, old_ stays empty and the destructor clears the variable again.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

std::string UserDesktop() {
  return host::wide_to_utf8(host::user_desktop_dir());
}

class UserDesktopTest : public testing::Test {
 protected:
  // Declared before the variables that name their paths, so the folders exist first and go last.
  kx_test::TempDir home_;
  kx_test::TempDir config_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.path().string()};
  ScopedEnv desktop_env_{"XDG_DESKTOP_DIR", std::nullopt};
};

TEST_F(UserDesktopTest, EnvironmentVariableComesFirst) {
  config_.Write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/FromFile\"\n");
  ScopedEnv desktop("XDG_DESKTOP_DIR", "/srv/desk/");
  EXPECT_EQ(UserDesktop(), "/srv/desk");
}

TEST_F(UserDesktopTest, UserDirsFileLines) {
  const std::string home = home_.path().string();
  const std::string fallback = home + "/Desktop";
  struct Case {
    std::string file;
    std::string expected;
  };
  // Of two valid lines the later one wins, and a trailing slash is dropped. $HOME counts only as a
  // whole name, so $HOMEWORK gives the default.
  const Case cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home + "/Schreibtisch"},
      {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
       "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n",
       home + "/桌面"},
      {"XDG_DESKTOP_DIR=\"/data/desk/\"", "/data/desk"},
      {"  XDG_DESKTOP_DIR = \"$HOME/spaced out\"  \n", home + "/spaced out"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
      {"XDG_DESKTOP_DIR=\"$HOME/say \\\"hi\\\"\"\n", home + "/say \"hi\""},
      {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"\n", home + "/second"},
      // Not valid in this file: the default applies.
      {"# XDG_DESKTOP_DIR=\"$HOME/commented\"\n", fallback},
      {"XDG_DESKTOP_DIR=\"relative/desk\"\n", fallback},
      {"XDG_DESKTOP_DIR=\"$HOMEWORK/desk\"\n", fallback},
      {"XDG_DESKTOP_DIR=$HOME/unquoted\n", fallback},
      {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", fallback},
      {"XDG_DESKTOP_DIRS=\"$HOME/other\"\n", fallback},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", fallback},
      {"", fallback},
  };
  for (const Case& c : cases) {
    // The file is rewritten between calls in one process, so a result kept from an earlier call
    // would fail here.
    config_.Write("user-dirs.dirs", c.file);
    EXPECT_EQ(UserDesktop(), c.expected) << c.file;
  }
}

TEST_F(UserDesktopTest, ConfigFolderDefaultsToDotConfigInHome) {
  ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  home_.Write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  EXPECT_EQ(UserDesktop(), home_.path().string() + "/Bureau");
}

TEST_F(UserDesktopTest, WithoutAnySettingItIsDesktopInHome) {
  EXPECT_EQ(UserDesktop(), home_.path().string() + "/Desktop");
  ScopedEnv slash_home("HOME", "/home/someone/");
  EXPECT_EQ(UserDesktop(), "/home/someone/Desktop");
  // Joining must not double the slash: "/" gives "/Desktop".
  ScopedEnv root_home("HOME", "/");
  EXPECT_EQ(UserDesktop(), "/Desktop");
}

TEST(CommonDesktop, EnvironmentThenBuildDefault) {
  {
    ScopedEnv set("KX_PUBLIC_DESKTOP", "/tmp/公共桌面");
    EXPECT_EQ(host::common_desktop_dir(), L"/tmp/公共桌面");
  }
  // A variable that is set but empty counts as not set.
  for (const std::optional<std::string>& unset :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv none("KX_PUBLIC_DESKTOP", unset);
    EXPECT_EQ(host::wide_to_utf8(host::common_desktop_dir()), kx_build::kPublicDesktopDefault);
  }
}

}  // namespace
