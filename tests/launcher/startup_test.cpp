// Whole-process tests of the start-up rules: the built launcher.exe with the stand-in client and
// service in a temporary installation, pointed at a local update service. Each test program runs
// in namespaces of its own (support/isolated), so its process scans see only its own programs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "host/process.h"
#include "host/profile.h"
#include "host/text.h"
#include "support/build_secrets.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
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
  EXPECT_TRUE(install.NoClientStarted());
}

// A client that runs when the launcher starts: restarted properly, or left alone, by who started
// it and whether its companion service runs.
TEST(Startup, RunningClientIsRestartedOrLeftAlone) {
  const struct {
    const char* what;
    bool service;
    std::vector<std::string> client_args;
    std::vector<std::string> launcher_args;
    bool restarted;           // the running client is stopped and a new one started
    size_t starts;            // client starts in all, the running one's included
    std::string second_last;  // the last argument of the second start ("" any --flags=)
    std::vector<std::string> logged;
    std::vector<std::string> never_logged;  // in the log and in Config.ini
  } cases[] = {
      {"no service: stopped and started properly", false, {}, {}, true, 2, "", {}, {}},
      {"started by the launcher while the service runs: left alone",
       true,
       {"--flags=0123", "--skin=tvad"},
       {},
       false,
       1,
       "",
       {"main exe cmd: "},
       {"SetUIMode"}},
      // The running client's command line is logged with its whole token argument masked.
      {"started by the user while the service runs: restarted",
       true,
       {"--user-start", "--token=TOPSECRET1 TOPSECRET2"},
       {},
       true,
       2,
       "",
       {" --user-start --token=***\r\n"},
       {"TOPSECRET"}},
      // The token is a credential: passed on once, never logged, never kept in clear.
      {"a token start: the token passed on, the running client kept",
       true,
       {"--flags=0123"},
       {"--token=tk-4711"},
       false,
       2,
       "--token=tk-4711",
       {},
       {"tk-4711"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestInstall install;
    if (c.service) install.Start("DoReduruz.exe");
    const int client = install.Start("TavrinAide.exe", c.client_args);
    ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));

    EXPECT_EQ(install.RunLauncher(c.launcher_args), 0);
    if (c.restarted) {
      EXPECT_TRUE(WaitUntil([&] { return !ProgramRunning(client); }));
    } else {
      EXPECT_TRUE(ProgramRunning(client));
    }
    if (c.starts == 1) {
      // A start would show as a second running client before its record.
      EXPECT_EQ(install.ClientsRunning(), 1u);
      EXPECT_EQ(install.ClientStarts().size(), 1u);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == c.starts; }));
      const std::vector<std::string> second = install.ClientStarts()[1];
      if (c.second_last.empty()) {
        EXPECT_TRUE(HasFlags(second));
      } else {
        EXPECT_EQ(second.back(), c.second_last);
      }
    }
    const std::string log = install.Log();
    for (const std::string& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << log;
    for (const std::string& text : c.never_logged) {
      EXPECT_EQ(log.find(text), std::string::npos) << log;
      EXPECT_EQ(install.Read("Config/Config.ini").find(text), std::string::npos);
    }
  }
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

// A refused [TestHosts] value is named in the log by its key, never shown; the other keys keep
// their service.
TEST(Startup, RefusedTestHostIsLoggedByKeyOnly) {
  TestInstall install;
  const std::wstring client_ini = host::utf8_to_wide(install.Path("client.ini"));
  ASSERT_TRUE(host::profile::write_string(client_ini, L"TestHosts", L"brand",
                                          L"https://127.0.0.1:9/   ; commented-host"));
  ASSERT_TRUE(
      host::profile::write_string(client_ini, L"TestHosts", L"netbar", L"http://netbar.invalid/"));
  EXPECT_EQ(install.RunLauncher(), 0);
  const std::string log = install.Log();
  EXPECT_NE(log.find("[TestHosts] brand refused"), std::string::npos) << log;
  EXPECT_NE(log.find("[TestHosts] netbar refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("[TestHosts] operations"), std::string::npos) << log;
  EXPECT_EQ(log.find("[TestHosts] data"), std::string::npos) << log;
  EXPECT_EQ(log.find("commented-host"), std::string::npos) << log;
  EXPECT_EQ(log.find("netbar.invalid"), std::string::npos) << log;
}

// In production every line of the log is enciphered; support staff's logdecode reads it back
// whole, and no build secret is in it.
TEST(Startup, ProductionLogIsEncipheredEndToEnd) {
  TestInstall install;
  install.Write("client.ini", "[General]\r\nLaunchMode=0\r\n");
  EXPECT_EQ(install.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(install.Path("lg_log"))) {
    ++files;
    const std::string raw = install.Read("lg_log/" + file.path().filename().string());
    std::istringstream lines(raw);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_TRUE(std::regex_match(line, std::regex("[0-9A-F]+-[0-9A-F]*\r"))) << line;
    }
    EXPECT_GT(count, 3u);
    std::string decoded;
    ASSERT_EQ(kx_test::RunCaptured({KX_BIN_DIR "/logdecode", file.path().string()}, 20000, decoded),
              0);
    EXPECT_NE(decoded.find("开始"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("--flags="), std::string::npos) << decoded;
    kx_test::ExpectNoBuildSecret(decoded, "the decoded production log");
  }
  EXPECT_EQ(files, 1u);
}

// A start that only starts the client never loads the window module, nor GTK with it: the dynamic
// loader's own record of the launcher's libraries says so.
TEST(Startup, PlainStartNeverLoadsTheWindowModule) {
  TestInstall install;
  kx_test::TempDir trace;
  const std::string record = (trace.path() / "libs").string();
  EXPECT_EQ(kx_test::RunProgram({"/usr/bin/env", "LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + record,
                                 install.Path("launcher.exe")},
                                30000),
            0);
  ASSERT_TRUE(WaitUntil([&] { return install.ClientStarts().size() == 1; }));
  std::string libraries;
  for (const auto& file : std::filesystem::directory_iterator(trace.path())) {
    libraries += trace.Read(file.path().filename().string());
  }
  EXPECT_NE(libraries.find("libc.so.6"), std::string::npos) << "no record of the loader";
  EXPECT_EQ(libraries.find("/proc/self/fd/"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libgtk"), std::string::npos) << libraries;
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
