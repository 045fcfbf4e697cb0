#include "host/process.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "host/text.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using host::ProcessId;

const std::wstring kChild = kx_test::BinProgram("kx_test_child");
const std::wstring kChildName =
    host::exe_name() == L"process_test.exe" ? L"kx_test_child.exe" : L"kx_test_child";
const auto kThisProcess = static_cast<ProcessId>(kx_test::CurrentProcessId());

// Kills what a test started, also when the test fails half-way.
struct Started {
  ProcessId id = 0;
  ~Started() { host::terminate_process(id); }
};

const host::ProcessEntry* find_entry(const std::vector<host::ProcessEntry>& list, ProcessId id) {
  for (const host::ProcessEntry& entry : list) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

struct SplitCase {
  std::wstring line;
  std::vector<std::wstring> args;
};

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"  prog\t a \t b  ", {L"", L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\a.exe\" x", {L"C:\\Program Files\\a.exe", L"x"}},
      // The first argument knows no escapes: its backslashes stay, quotes only group.
      {L"C:\\dir\\\\\"x y\" z", {L"C:\\dir\\\\x y", L"z"}},
      {L"\"a b\"c d", {L"a bc", L"d"}},
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},          // 2n+1 backslashes: n and a literal quote
      {L"p a\\\\\\\\\"b c\"", {L"p", L"a\\\\b c"}},  // 2n backslashes: n and a toggle
      {L"p a\\\\b c\\", {L"p", L"a\\\\b", L"c\\"}},  // not before a quote: literal
      {L"p \\\"", {L"p", L"\""}},
      {L"p \"\" x \"\"", {L"p", L"", L"x", L""}},
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},  // "" inside quotes
      {L"p ab\"c d\"e", {L"p", L"abc de"}},
      {L"p \"unterminated arg", {L"p", L"unterminated arg"}},
      {L"p ü \"ä ö\" 中文", {L"p", L"ü", L"ä ö", L"中文"}},
      {L"p a\nb", {L"p", L"a\nb"}},  // only blanks and tabs separate
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(host::split_command_line(c.line), c.args) << host::wide_to_utf8(c.line);
    // Each argument's place in the line holds exactly that argument: read on its own, it gives
    // the same value.
    const std::vector<host::CommandLineArgument> spans = host::split_command_line_spans(c.line);
    ASSERT_EQ(spans.size(), c.args.size()) << host::wide_to_utf8(c.line);
    for (size_t k = 0; k < spans.size(); ++k) {
      const std::wstring raw = c.line.substr(spans[k].begin, spans[k].end - spans[k].begin);
      const std::wstring alone = k == 0 ? raw : L"p " + raw;
      EXPECT_EQ(spans[k].value, c.args[k]);
      EXPECT_EQ(host::split_command_line_spans(alone).back().value, c.args[k])
          << host::wide_to_utf8(raw);
    }
  }
}

TEST(SplitCommandLine, EmptyLineGivesTheProgramPath) {
  const std::vector<std::wstring> args = host::split_command_line(L"");
  ASSERT_EQ(args.size(), 1u);
#ifdef _WIN32
  EXPECT_EQ(args[0], host::exe_path());
#else
  EXPECT_EQ(std::filesystem::path(args[0]), std::filesystem::read_symlink("/proc/self/exe"));
#endif
}

TEST(JoinCommandLine, QuotesWhatNeedsIt) {
  EXPECT_EQ(host::join_command_line({L"C:\\a b\\x.exe", L"plain", L"a b\\", L"q\"t", L""}),
            L"\"C:\\a b\\x.exe\" plain \"a b\\\\\" \"q\\\"t\" \"\"");
  EXPECT_EQ(host::join_command_line({L"\\\\server\\x", L"a\\\\b"}), L"\\\\server\\x a\\\\b");
}

TEST(JoinCommandLine, SplitUndoesJoin) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"prog"},
      {L""},
      {L"C:\\Program Files\\x.exe", L"--a=b c", L"C:\\dir\\", L"C:\\dir with space\\"},
      {L"0123ABCDEF0123ABCDEF0123ABCDEF", L"\\\"", L"\\\\\"", L"\"", L"\"\"", L"a\"\"b"},
      {L"p", L"", L"", L"tab\there", L"nl\nhere", L"ünï cødé", L"中文 路径\\"},
      {L"p", L"\\", L"\\\\", L"a\\\\\\", L"trail\\ \\"},
  };
  for (const std::vector<std::wstring>& args : cases) {
    const std::wstring line = host::join_command_line(args);
    EXPECT_EQ(host::split_command_line(line), args) << host::wide_to_utf8(line);
  }
}

TEST(JoinCommandLine, QuoteInFirstArgumentIsDropped) {
  EXPECT_EQ(host::split_command_line(host::join_command_line({L"a\"b c", L"x"})),
            (std::vector<std::wstring>{L"ab c", L"x"}));
}

#ifndef _WIN32
// Windows keeps the program's command line itself.
TEST(ProgramCommandLine, ComesFromTheSavedArguments) {
  char arg0[] = "/opt/x y/launcher.exe";
  char arg1[] = "--token=a\"b";
  char arg2[] = "中文";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  host::set_program_args(3, argv);
  EXPECT_EQ(host::program_command_line(), L"\"/opt/x y/launcher.exe\" \"--token=a\\\"b\" 中文");
}
#endif

TEST(StartProcess, CommandLineSurvivesTheRoundTripThroughTheKernel) {
  kx_test::TempDir dir;
  // argv[0] is any text, as with the updater copy's hand-over text.
  const std::wstring line =
      L"0A1B2C3D4E5F60718293A4B5C6D7E8F9 plain \"with space\" quo\\\"te back\\\\slash "
      L"\"trail\\\\\" ünï \"中文 路径\" \"\" end";
  Started child;
  ASSERT_TRUE(host::start_process(kChild, line, dir.wpath(), child.id));
  ASSERT_TRUE(kx_test::WaitUntil([&] { return !host::process_command_line(child.id).empty(); }));
  // Linux's kernel holds the arguments; re-joined they read as the same Windows command line.
  // Windows keeps the line itself.
  const std::wstring seen = host::process_command_line(child.id);
  EXPECT_EQ(host::split_command_line(seen), host::split_command_line(line));
#ifdef _WIN32
  EXPECT_EQ(seen, line);
#else
  EXPECT_EQ(seen, host::join_command_line(host::split_command_line(line)));
#endif

  std::vector<host::ProcessEntry> list;
  ASSERT_TRUE(host::process_snapshot(list));
  const host::ProcessEntry* entry = find_entry(list, child.id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->exe_name, kChildName);  // the executable, never argv[0]
  EXPECT_EQ(entry->parent_id, kThisProcess);
  ProcessId parent = 0;
  EXPECT_TRUE(host::parent_process_id(child.id, parent));
  EXPECT_EQ(parent, kThisProcess);
  EXPECT_EQ(host::process_image_path(child.id), kChild);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(child.id) + "/cwd"),
            dir.path());
#endif
}

// Callers read a started program's command line at once, as Windows lets them; a start that
// returned a moment before the kernel recorded the arguments showed an empty one about every other
// time, so several starts are tried.
TEST(StartProcess, CommandLineIsThereWhenTheStartReturns) {
  for (int i = 0; i < 10; ++i) {
    Started child;
    ASSERT_TRUE(host::start_process(kChild, L"5F3A09BC x", L"", child.id));
    EXPECT_EQ(host::process_command_line(child.id), L"5F3A09BC x") << "start " << i;
  }
}

#ifndef _WIN32
// A running program's file cannot be deleted on Windows (windows/win32_backend_test.cpp).
TEST(StartProcess, UnlinkedExecutableKeepsItsName) {
  kx_test::TempDir dir;
  const std::filesystem::path copy = dir.path() / "Tavrin Aide.exe";
  std::filesystem::copy_file(KX_BIN_DIR "/kx_test_child", copy);
  Started child;
  // Windows names are found without case; the command line alone names the program here.
  ASSERT_TRUE(host::start_process(L"", L"\"" + dir.wpath() + L"/TAVRIN AIDE.EXE\"", L"", child.id));
  ASSERT_TRUE(kx_test::WaitUntil([&] { return !host::process_image_path(child.id).empty(); }));
  std::filesystem::remove(copy);

  std::vector<host::ProcessEntry> list;
  ASSERT_TRUE(host::process_snapshot(list));
  const host::ProcessEntry* entry = find_entry(list, child.id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->exe_name, L"Tavrin Aide.exe");
  EXPECT_EQ(host::process_image_path(child.id), copy.wstring());
}

// The look-up by name takes a shorter way to the same list: the executable's name (never argv[0],
// also for an unlinked file), no zombies.
TEST(ProcessNames, SameProcessesAndNamesAsTheSnapshot) {
  kx_test::TempDir dir;
  const std::filesystem::path copy = dir.path() / "Tavrin Aide.exe";
  std::filesystem::copy_file(KX_BIN_DIR "/kx_test_child", copy);
  Started plain, unlinked;
  ASSERT_TRUE(host::start_process(kChild, L"0A1B2C3D x", L"", plain.id));
  ASSERT_TRUE(host::start_process(copy.wstring(), L"child", L"", unlinked.id));
  std::filesystem::remove(copy);
  const pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  ASSERT_GT(zombie, 0);
  ASSERT_TRUE(
      kx_test::WaitUntil([&] { return !host::process_running(static_cast<ProcessId>(zombie)); }));

  std::vector<host::ProcessName> names;
  std::vector<host::ProcessEntry> snapshot;
  ASSERT_TRUE(host::process_names(names));
  ASSERT_TRUE(host::process_snapshot(snapshot));
  waitpid(zombie, nullptr, 0);
  const auto name_of = [&](ProcessId id) -> const std::wstring* {
    for (const host::ProcessName& entry : names) {
      if (entry.id == id) return &entry.exe_name;
    }
    return nullptr;
  };
  ASSERT_NE(name_of(plain.id), nullptr);
  EXPECT_EQ(*name_of(plain.id), L"kx_test_child");
  ASSERT_NE(name_of(unlinked.id), nullptr);
  EXPECT_EQ(*name_of(unlinked.id), L"Tavrin Aide.exe");
  EXPECT_EQ(name_of(static_cast<ProcessId>(zombie)), nullptr);
  EXPECT_EQ(find_entry(snapshot, static_cast<ProcessId>(zombie)), nullptr);
  size_t shared = 0;
  for (const host::ProcessEntry& entry : snapshot) {
    if (const std::wstring* name = name_of(entry.id)) {
      EXPECT_EQ(*name, entry.exe_name) << entry.id;
      ++shared;
    }
  }
  EXPECT_GE(shared, 3u);  // this test and its two children at least
}
#endif

// CreateProcess takes 32,767 UTF-16 units with the terminator; a longer command line fails here
// too. A character beyond the BMP counts as two units.
TEST(StartProcess, CommandLineLongerThanWindowsTakesFails) {
  std::wstring pairs;
  for (int i = 0; i < 32766 / 2; ++i) pairs += L"\U0001F600";
  const struct {
    const char* what;
    std::wstring line;
    bool starts;
  } cases[] = {
      {"32,766 units", L"x " + std::wstring(32764, L'a'), true},
      {"32,767 units", L"x " + std::wstring(32765, L'a'), false},
      {"32,766 units in surrogate pairs", pairs, true},
      {"one unit more", pairs + L"a", false},
  };
  for (const auto& c : cases) {
    Started child;
    EXPECT_EQ(host::start_process(kChild, c.line, L"", child.id), c.starts) << c.what;
    if (c.starts) {
      EXPECT_EQ(host::process_command_line(child.id), c.line) << c.what;
    }
  }
}

TEST(StartProcess, MissingProgramFails) {
  ProcessId id = 7;
  EXPECT_FALSE(host::start_process(L"/nonexistent/x.exe", L"x.exe", L"", id));
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(host::start_process(L"", L"", L"", id));
}

TEST(StartProcess, EndedChildIsNeitherRunningNorLeftAsZombie) {
  Started child;
  ASSERT_TRUE(host::start_process(kChild, L"child --exit", L"", child.id));
  EXPECT_TRUE(kx_test::WaitUntil([&] { return !host::process_running(child.id); }));
#ifndef _WIN32
  const std::string proc = "/proc/" + std::to_string(child.id);
  EXPECT_TRUE(kx_test::WaitUntil([&] { return !std::filesystem::exists(proc); })) << "not reaped";
#endif
}

TEST(TerminateProcess, KillsAndRefusesWhatIsNoProcess) {
  Started child;
  ASSERT_TRUE(host::start_process(kChild, L"child", L"", child.id));
  EXPECT_TRUE(host::process_running(child.id));
  EXPECT_TRUE(host::terminate_process(child.id));
  EXPECT_TRUE(kx_test::WaitUntil([&] { return !host::process_running(child.id); }));
  EXPECT_TRUE(kx_test::WaitUntil([&] { return !host::terminate_process(child.id); }));

  EXPECT_FALSE(host::terminate_process(0));
  // Would be kill(-1): every process we may signal.
  EXPECT_FALSE(host::terminate_process(0xFFFFFFFFu));
  EXPECT_FALSE(host::terminate_process(0x80000001u));
}

TEST(RunAndCapture, ReadsOutputAndErrorOfAProgramThatEnds) {
  bool ok = false;
#ifdef _WIN32
  const std::wstring cmd = L"C:\\windows\\system32\\cmd.exe";
  EXPECT_EQ(host::run_and_capture(cmd, L"cmd /c \"echo out&echo err>&2\"", L"", 5000, 4096, ok),
            "out\r\nerr\r\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(host::run_and_capture(cmd, L"cmd /c cd", L"C:\\windows", 5000, 4096, ok),
            "C:\\windows\r\n");
#else
  EXPECT_EQ(
      host::run_and_capture(L"/bin/sh", L"sh -c \"echo out; echo err 1>&2\"", L"", 5000, 4096, ok),
      "out\nerr\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(host::run_and_capture(L"/bin/sh", L"sh -c pwd", L"/usr", 5000, 4096, ok), "/usr\n");
#endif
  EXPECT_EQ(host::run_and_capture(kChild, L"c --print=3000", L"", 5000, 100, ok),
            std::string(100, 'x'));
  EXPECT_TRUE(ok);
}

// The children of this process that run the child program.
std::vector<ProcessId> running_children() {
  std::vector<host::ProcessEntry> list;
  EXPECT_TRUE(host::process_snapshot(list));
  std::vector<ProcessId> children;
  for (const host::ProcessEntry& entry : list) {
    if (entry.parent_id == kThisProcess && entry.exe_name == kChildName) {
      children.push_back(entry.id);
    }
  }
  return children;
}

TEST(RunAndCapture, NothingWhenTheProgramDoesNotEndInTime) {
  bool ok = true;
  EXPECT_EQ(host::run_and_capture(kChild, L"c", L"", 200, 4096, ok), "");
  EXPECT_FALSE(ok);
  // More than the pipe holds: the program blocks writing and never ends in time.
  EXPECT_EQ(host::run_and_capture(kChild, L"c --print=1000000", L"", 500, 4096, ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(host::run_and_capture(L"/nonexistent/wmic.exe", L"wmic", L"", 500, 4096, ok), "");
  EXPECT_FALSE(ok);
  // The program that did not end is left running, as documented (the one blocked on the pipe
  // ends once the pipe is closed); the test ends them.
  const std::vector<ProcessId> left = running_children();
  EXPECT_EQ(std::count_if(left.begin(), left.end(),
                          [](ProcessId id) { return host::process_command_line(id) == L"c"; }),
            1);
  for (ProcessId id : left) host::terminate_process(id);
  EXPECT_TRUE(kx_test::WaitUntil([] { return running_children().empty(); }));
}

std::wstring unique_mutex_name() {
  return L"{kx-test-" + std::to_wstring(kThisProcess) + L"-" +
         std::to_wstring(std::chrono::steady_clock::now().time_since_epoch().count()) + L"}";
}

TEST(NamedMutex, OneHolderAtATimeInOneProcess) {
  const std::wstring name = unique_mutex_name();
  auto first = std::make_unique<host::NamedMutex>(name);
  EXPECT_TRUE(first->Held());
  EXPECT_FALSE(first->AlreadyExisted());
  host::NamedMutex second(name);
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(second.AlreadyExisted());
  first.reset();
  EXPECT_TRUE(host::NamedMutex(name).Held());
}

TEST(NamedMutex, ExistsExactlyWhileTheHoldingProcessLives) {
  const std::wstring name = unique_mutex_name();
  Started holder;
  ASSERT_TRUE(host::start_process(kChild, L"c --hold-mutex=" + name, L"", holder.id));
  EXPECT_TRUE(kx_test::WaitUntil([&] { return host::NamedMutex(name).AlreadyExisted(); }));
  host::terminate_process(holder.id);
  EXPECT_TRUE(kx_test::WaitUntil([&] { return host::NamedMutex(name).Held(); }));
}

// Two users (root and nobody) each hold the same name at once, and one user's second holder is
// still refused.
#ifndef _WIN32
TEST(NamedMutex, OneUserNeverBlocksAnother) {
  if (getuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  const std::wstring name = unique_mutex_name();
  const std::wstring setpriv = L"/usr/bin/setpriv";
  const std::wstring as_nobody = L"setpriv --reuid=65534 --regid=65534 --clear-groups " + kChild;
  auto tries = [&](const std::wstring& program, const std::wstring& command_line) {
    bool ended = false;
    return host::run_and_capture(program, command_line + L" --try-mutex=" + name, L"", 10000, 64,
                                 ended);
  };
  Started nobody_holder;
  ASSERT_TRUE(
      host::start_process(setpriv, as_nobody + L" --hold-mutex=" + name, L"", nobody_holder.id));
  ASSERT_TRUE(kx_test::WaitUntil([&] { return tries(setpriv, as_nobody) == "exists\n"; }));

  host::NamedMutex mine(name);
  EXPECT_TRUE(mine.Held());
  EXPECT_EQ(tries(kChild, L"c"), "exists\n");

  host::terminate_process(nobody_holder.id);
  EXPECT_TRUE(kx_test::WaitUntil([&] { return tries(setpriv, as_nobody) == "held\n"; }));
}
#endif

TEST(NamedMutex, ChildrenDoNotInheritIt) {
  const std::wstring name = unique_mutex_name();
  auto mine = std::make_unique<host::NamedMutex>(name);
  ASSERT_TRUE(mine->Held());
  Started child;
  ASSERT_TRUE(host::start_process(kChild, L"c", L"", child.id));
  ASSERT_TRUE(kx_test::WaitUntil([&] { return host::process_image_path(child.id) == kChild; }));
  mine.reset();
  EXPECT_TRUE(host::NamedMutex(name).Held());
}

}  // namespace
