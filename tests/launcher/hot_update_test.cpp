// Files that the main client staged in update/hot_update/ are put in place at the next launcher
// start when their [hot_update] record matches their MD5.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/md5.h"
#include "support/test_install.h"

namespace {

namespace fs = std::filesystem;

TEST(HotUpdate, MatchingRecordsAreInstalledOthersStay) {
  kx_test::TestInstall install;
  install.Write("plugins/old.dll", "old plugin");
  install.Write("update/hot_update/core.dat", "new core");
  install.Write("update/hot_update/plugins/old.dll", "new plugin");
  install.Write("update/hot_update/tampered.dat", "not what was recorded");
  install.Write("update/hot_update/nofolder/x.dat", "lost");
  install.Write("update/hot_update/Aux.log", "a device on Windows");
  install.Write("Config/Config.ini",
                "[hot_update]\r\ncore.dat=" + kx_test::Md5Hex("new core") +
                    "\r\nold.dll=" + kx_test::Md5Upper("new plugin") +
                    "\r\ntampered.dat=" + kx_test::Md5Upper("recorded content") +
                    "\r\nx.dat=" + kx_test::Md5Upper("lost") +
                    "\r\nAux.log=" + kx_test::Md5Upper("a device on Windows") + "\r\n");

  EXPECT_EQ(install.RunLauncher(), 0);

  EXPECT_EQ(install.Read("core.dat"), "new core") << "MD5 compares without case";
  EXPECT_EQ(install.Read("plugins/old.dll"), "new plugin") << "subfolders keep their place";
  EXPECT_FALSE(fs::exists(install.Path("update/hot_update/core.dat")));
  EXPECT_FALSE(fs::exists(install.Path("update/hot_update/plugins/old.dll")));

  EXPECT_EQ(install.Read("update/hot_update/tampered.dat"), "not what was recorded");
  EXPECT_FALSE(fs::exists(install.Path("tampered.dat")));

  // A name Windows cannot hold is not installed, as a name that would leave the folder is not.
  EXPECT_FALSE(fs::exists(install.Path("Aux.log")));
  EXPECT_TRUE(fs::exists(install.Path("update/hot_update/Aux.log")));

  // A target folder that does not exist makes the copy fail, and the staged file is gone.
  EXPECT_FALSE(fs::exists(install.Path("nofolder/x.dat")));
  EXPECT_FALSE(fs::exists(install.Path("update/hot_update/nofolder/x.dat")));
}

}  // namespace
