// Whole-process tests of the start-up rules: the built launcher.exe with the stand-in client and
// service in a temporary installation. They look at processes by name, so CTest runs them one at
// a time (RESOURCE_LOCK).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "host/process.h"
#include "support/run_program.h"
#include "support/test_install.h"
#include "support/wait.h"

namespace {

using kx_test::ProgramRunning;
using kx_test::TestInstall;
using kx_test::WaitUntil;

bool HasFlags(const std::vector<std::string>& argv) {
  for (const std::string& a : argv) {
    if (a.rfind("--flags=", 0) == 0) return true;
  }
  return false;
}

TEST(Startup, SecondLauncherEndsWithQuit1) {
  TestInstall install;
  // The first launcher holds the single-instance mutex for its whole life.
  host::NamedMutex first(L"{6EB5A626-9239-4577-8B61-78735E23A9F4}");
  ASSERT_TRUE(first.Held());
  EXPECT_EQ(install.RunLauncher(), 0);
  EXPECT_NE(install.Log().find("quit 1"), std::string::npos);
  EXPECT_TRUE(install.ClientStarts().empty());
}

TEST(Startup, ClientWithoutServiceIsStoppedAndStartedProperly) {
  TestInstall install;
  int client = install.Start("TavrinAide.exe");
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
  EXPECT_EQ(install.RunLauncher(), 0);
  EXPECT_TRUE(WaitUntil([&] { return !ProgramRunning(client); }));
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 2; }));
  EXPECT_TRUE(HasFlags(install.ClientStarts()[1]));
}

TEST(Startup, ClientStartedByLauncherIsLeftAloneWhileServiceRuns) {
  TestInstall install;
  install.Start("DoReduruz.exe");
  int client = install.Start("TavrinAide.exe", {"--flags=0123", "--skin=tvad"});
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
  EXPECT_EQ(install.RunLauncher(), 0);
  EXPECT_TRUE(ProgramRunning(client));
  EXPECT_EQ(install.ClientStarts().size(), 1u);
  EXPECT_NE(install.Log().find("main exe cmd: "), std::string::npos);
  EXPECT_EQ(install.Log().find("SetUIMode"), std::string::npos);
}

TEST(Startup, ClientStartedByUserIsRestartedWhileServiceRuns) {
  TestInstall install;
  install.Start("DoReduruz.exe");
  int client = install.Start("TavrinAide.exe", {"--user-start", "--token=TOPSECRET1 TOPSECRET2"});
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
  EXPECT_EQ(install.RunLauncher(), 0);
  EXPECT_TRUE(WaitUntil([&] { return !ProgramRunning(client); }));
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 2; }));
  EXPECT_TRUE(HasFlags(install.ClientStarts()[1]));
  // The running client's command line is logged with its whole token argument masked.
  const std::string log = install.Log();
  EXPECT_NE(log.find(" --user-start --token=***\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("TOPSECRET"), std::string::npos) << log;
}

TEST(Startup, TokenStartPassesTokenOnceAndKeepsRunningClient) {
  TestInstall install;
  install.Start("DoReduruz.exe");
  int client = install.Start("TavrinAide.exe", {"--flags=0123"});
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));

  EXPECT_EQ(install.RunLauncher({"--token=tk-4711"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 2; }));
  EXPECT_TRUE(ProgramRunning(client));
  EXPECT_EQ(install.ClientStarts()[1].back(), "--token=tk-4711");
  // The token is a credential: the log never shows it.
  EXPECT_EQ(install.Log().find("tk-4711"), std::string::npos);
  EXPECT_NE(install.Read("Config/Config.ini").find("mvtoken="), std::string::npos);
  EXPECT_EQ(install.Read("Config/Config.ini").find("tk-4711"), std::string::npos);
}

// A token reaches the client as exactly one argument, whatever blanks, quotes and backslashes it
// holds, and no part of it reaches the log.
TEST(Startup, TokenArrivesAsOneArgumentAndIsMaskedWhole) {
  const struct {
    const char* token;
    std::vector<const char*> parts;  // none of them may be logged
  } cases[] = {
      {"SECRETA SECRETB --deviceID=FAKE --skin=evil", {"SECRETA", "SECRETB", "FAKE", "evil"}},
      {"Q\"UOTEDX\\\"\tTABBEDX\\\\ SLASHEDX\\\\", {"UOTEDX", "TABBEDX", "SLASHEDX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    TestInstall install;
    EXPECT_EQ(install.RunLauncher({std::string("--token=") + c.token}), 0);
    ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
    const std::vector<std::string> argv = install.ClientStarts()[0];
    ASSERT_EQ(argv.size(), 7u);
    EXPECT_EQ(argv[4].rfind("--deviceID=", 0), 0u);
    EXPECT_NE(argv[4], "--deviceID=FAKE");
    EXPECT_EQ(argv[5], "--skin=tvad");
    EXPECT_EQ(argv[6], std::string("--token=") + c.token);
    const std::string log = install.Log();
    EXPECT_NE(log.find(" --skin=tvad --token=***\r\n"), std::string::npos) << log;
    for (const char* part : c.parts) EXPECT_EQ(log.find(part), std::string::npos) << part;
  }
}

// Bearer tokens run to a few thousand characters; one cut short is a broken credential.
TEST(Startup, LongTokenArrivesWhole) {
  const std::string token = "eyJ" + std::string(3000, 'L') + ".sig";
  TestInstall install;
  EXPECT_EQ(install.RunLauncher({"--token=" + token}), 0);
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
  EXPECT_EQ(install.ClientStarts()[0].back(), "--token=" + token);
  EXPECT_EQ(install.Log().find("LLLL"), std::string::npos);
}

TEST(Startup, ShortTokenArgumentIsAPlainStart) {
  TestInstall install;
  EXPECT_EQ(install.RunLauncher({"--token="}), 0);
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
  EXPECT_EQ(install.ClientStarts()[0].back(), "--token=");
  EXPECT_EQ(install.Log().find("token: "), std::string::npos);
}

TEST(Startup, SecondUpdaterCopyEndsWithQuit2) {
  TestInstall install;
  // Any program whose file is named like the updater copy counts as a running updater copy.
  std::filesystem::create_directories(install.Path("other"));
  std::filesystem::copy_file(install.Path("DoReduruz.exe"), install.Path("other/__update__.exe"));
  int running = install.Start("other/__update__.exe");
  ASSERT_TRUE(WaitUntil([&] { return ProgramRunning(running); }));

  std::filesystem::copy_file(install.Path("launcher.exe"), install.Path("__update__.exe"));
  EXPECT_EQ(kx_test::RunProgram({"relaunch-text"}, 30000, install.Path("__update__.exe")), 0);
  EXPECT_NE(install.Log().find("quit 2"), std::string::npos);

  // With exactly one updater copy running, a launcher start goes on.
  EXPECT_EQ(install.RunLauncher(), 0);
  EXPECT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
}

// A refused [TestHosts] value is named in the log by its key, never shown.
TEST(Startup, RefusedTestHostIsLoggedByKeyOnly) {
  TestInstall install;
  install.Write("client.ini",
                "[General]\r\nLaunchMode=1\r\n[TestHosts]\r\n"
                "operations=https://127.0.0.1:9/   ; commented-host\r\n"
                "brand=http://brand.invalid/\r\n"
                "data=https://127.0.0.1:9/\r\n");
  EXPECT_EQ(install.RunLauncher(), 0);
  const std::string log = install.Log();
  EXPECT_NE(log.find("[TestHosts] operations refused"), std::string::npos) << log;
  EXPECT_NE(log.find("[TestHosts] brand refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("[TestHosts] data"), std::string::npos) << log;
  EXPECT_EQ(log.find("commented-host"), std::string::npos) << log;
  EXPECT_EQ(log.find("brand.invalid"), std::string::npos) << log;
}

TEST(Startup, EveryPathEndsWithExitCodeZeroOnBrokenFiles) {
  TestInstall install;
  install.Write("client.ini", "\xff\xfe garbage [[[\r\nLaunchMode=abc\r\n");
  install.Write("Config/Config.ini", std::string("\0\1\2[third\r\nmvtoken", 18));
  install.Write("pin.dat", std::string("\x00\xff\x80pin", 6));
  install.Write("resources/channelconfig.cfg", "[channel\r\nfrom");
  EXPECT_EQ(install.RunLauncher({"not-a-relaunch-text", "more"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
}

}  // namespace
