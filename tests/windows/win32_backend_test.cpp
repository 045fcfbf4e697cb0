// The Win32 backend of host/ where Windows behaves otherwise than Linux: paths with drive letters,
// a running program's file, processes and their command lines, session mutexes, known folders.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop.h"
#include "host/fs.h"
#include "host/le_bytes.h"
#include "host/path.h"
#include "host/process.h"
#include "host/profile.h"
#include "host/shell.h"
#include "host/system.h"
#include "host/text.h"
#include "host/version_info.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

// Exercises the host layer against the real file system, live processes and the session's named
// objects rather than substitutes. The process tests share one path: copy the helper
// kx_test_child.exe into a temporary folder under a chosen name, start it, query it by its id,
// then terminate it and wait until it is gone. That last wait matters, because Windows keeps a
// running program's file from being deleted. The helper has to lie beside this test program, since
// its path is built from the executable's own directory.
std::wstring child_program() {
  return host::join(host::exe_dir(), L"kx_test_child.exe");
}

// A copy of the child program under a name of the test's, started; its id.
host::ProcessId start_copy(const std::wstring& path, const std::wstring& arguments = L"") {
  // Failures are only recorded here, because a fatal ASSERT can't be used in a function that
  // returns a value. The id starts at 0, and callers check for 0 before they go on.
  EXPECT_TRUE(host::copy_file_replace(child_program(), path));
  host::ProcessId id = 0;
  // Only the program path is quoted by join_command_line. The arguments are appended exactly as
  // given, so a test decides their quoting itself and can later expect the same text back.
  const std::wstring line =
      host::join_command_line({path}) + (arguments.empty() ? L"" : L" ") + arguments;
  EXPECT_TRUE(host::start_process(path, line, L"", id));
  return id;
}

// Termination is asynchronous: the request can return before the process has gone. Waiting here
// keeps the following steps from meeting a file that is still locked.
void end(host::ProcessId id) {
  host::terminate_process(id);
  kx_test::WaitUntil([id] { return !host::process_running(id); });
}

TEST(Win32Backend, PathsWithDriveLettersAndBackslashes) {
  // Two rules at once: the separator that ends the first part isn't doubled, and the forward slash
  // in the second part comes out as a backslash.
  EXPECT_EQ(host::join(L"C:\\app\\", L"Config/Config.ini"), L"C:\\app\\Config\\Config.ini");
  EXPECT_EQ(host::join(L"C:\\", L"a"), L"C:\\a");
  EXPECT_TRUE(host::is_absolute_path(L"C:\\x"));
  EXPECT_TRUE(host::is_absolute_path(L"d:/x"));
  EXPECT_TRUE(host::is_absolute_path(L"\\\\server\\share"));
  EXPECT_FALSE(host::is_absolute_path(L"Config\\Config.ini"));
  // A drive letter without a separator is relative to the current directory of that drive, so it
  // doesn't count as absolute.
  EXPECT_FALSE(host::is_absolute_path(L"C:relative"));
  // Either separator ends a component in any Windows path.
  EXPECT_EQ(host::last_separator(std::wstring_view(L"C:\\a/b\\c.exe")), 6u);
  EXPECT_EQ(host::sanitize_relative(L"a/b\\c"), L"a\\b\\c");
  // A path with a drive has no relative form, so the result is empty instead of a shortened path.
  EXPECT_EQ(host::sanitize_relative(L"C:\\x"), L"");
  EXPECT_EQ(host::exe_name(), L"win32_backend_test.exe");
  EXPECT_TRUE(host::is_regular_file(host::exe_path()));
  // The file system compares without case by itself.
  EXPECT_EQ(host::resolve_case(L"C:\\Some\\Path"), L"C:\\Some\\Path");
}

TEST(Win32Backend, ARunningProgramsFileMovesAsideButStays) {
  kx_test::TempDir dir;
  const std::wstring program = host::join(dir.wpath(), L"__update__.exe");
  const host::ProcessId id = start_copy(program);
  ASSERT_NE(id, 0u);
  // The refusals below depend on the program actually running, so its start is confirmed first.
  ASSERT_TRUE(kx_test::WaitUntil([id] { return host::process_running(id); }));
  // Windows refuses to delete or replace it while it runs, but lets it be renamed aside.
  EXPECT_FALSE(host::delete_file(program));
  EXPECT_FALSE(host::copy_file_replace(child_program(), program));
  const std::wstring aside = host::join(dir.wpath(), L"aside.exe");
  EXPECT_TRUE(host::rename_replace(program, aside));
  // Moved back so that the deletion below works on the original path, which is also the one polled
  // afterwards.
  EXPECT_TRUE(host::rename_replace(aside, program));
  end(id);
  // Once it has ended, the hidden command shell removes it.
  EXPECT_TRUE(host::delete_program_file(program));
  // Another process does the deleting, so the file vanishes some time after the call has returned;
  // a single check could come too early.
  EXPECT_TRUE(kx_test::WaitUntil([&] { return !host::path_exists(program); }));
  // A name that would end the quoted file name early is never handed to the shell.
  EXPECT_FALSE(host::delete_program_file(L"C:\\a\" & echo x \"b.exe"));
}

TEST(Win32Backend, PendingFilesCommitUnderChineseNames) {
  kx_test::TempDir dir;
  const std::wstring folder = host::join(dir.wpath(), L"张三\\游戏");
  ASSERT_TRUE(host::create_directories(folder));
  const std::wstring source = host::join(folder, L"源.dat");
  ASSERT_TRUE(host::write_file(source, "linked bytes"));
  // Three pending files are prepared together and take their final names in one commit_files call,
  // after all of them have been closed.
  std::vector<host::PendingFile> files(3);
  ASSERT_TRUE(files[0].Open(host::join(folder, L"新.txt")));
  ASSERT_TRUE(files[0].Write("first"));
  ASSERT_TRUE(files[1].Open(host::join(folder, L"链接.dat")));
  ASSERT_TRUE(files[1].LinkFrom(source));
  ASSERT_TRUE(files[2].Open(host::join(folder, L"新.TXT")));  // the same file, named again
  ASSERT_TRUE(files[2].Write("second"));
  for (host::PendingFile& file : files) ASSERT_TRUE(file.Close());
  ASSERT_TRUE(host::commit_files(files));
  std::string bytes;
  ASSERT_TRUE(host::read_file(host::join(folder, L"新.txt"), bytes));
  // The first and third entries name one file, as Windows ignores case. They are committed in
  // order, so the later content, "second", is what remains.
  EXPECT_EQ(bytes, "second");
  ASSERT_TRUE(host::read_file(host::join(folder, L"链接.dat"), bytes));
  EXPECT_EQ(bytes, "linked bytes");
  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(host::list_directory(folder, false, entries));
  // The three are the source, the linked file and the one file behind both spellings of the text
  // file's name.
  EXPECT_EQ(entries.size(), 3u);  // no temporary left
  // The source keeps its 12 bytes: linking from it neither moves nor empties it.
  EXPECT_EQ(host::file_size(source), 12);
  EXPECT_TRUE(host::remove_all(host::join(dir.wpath(), L"张三")));
  EXPECT_FALSE(host::path_exists(folder));
}

TEST(Win32Backend, ProcessesTheirParentsAndCommandLines) {
  kx_test::TempDir dir;
  const std::wstring program = host::join(dir.wpath(), L"TavrinAide.exe");
  const std::wstring arguments = L"--flags=ab --token=\"x y\" 中文";
  const host::ProcessId id = start_copy(program, arguments);
  ASSERT_NE(id, 0u);
  std::vector<host::ProcessEntry> entries;
  ASSERT_TRUE(host::process_snapshot(entries));
  bool listed = false;
  for (const host::ProcessEntry& entry : entries) {
    // The snapshot covers the whole system, so other processes are passed over; listed proves that
    // the child was really met and its checks ran.
    if (entry.id != id) continue;
    listed = true;
    EXPECT_EQ(entry.exe_name, L"TavrinAide.exe");
    EXPECT_EQ(entry.parent_id, host::current_process_id());
  }
  EXPECT_TRUE(listed);
  host::ProcessId parent = 0;
  // Only the success of the lookup matters here; the parent's id was already compared through the
  // snapshot.
  ASSERT_TRUE(host::parent_process_id(id, parent));
  // Read from the child's own memory, as it was given.
  EXPECT_EQ(host::process_command_line(id), host::join_command_line({program}) + L" " + arguments);
  // Compared without case, since Windows may report a path in another case than the one used to
  // start the program.
  EXPECT_TRUE(host::equal_no_case(host::process_image_path(id), program));
  EXPECT_TRUE(host::terminate_process(id));
  EXPECT_TRUE(kx_test::WaitUntil([id] { return !host::process_running(id); }));
  EXPECT_FALSE(host::start_process(host::join(dir.wpath(), L"missing.exe"), L"", L"", parent));
}

TEST(Win32Backend, CapturedOutputOfAProgramThatEnded) {
  bool ok = false;
  const std::string output = host::run_and_capture(
      child_program(), host::join_command_line({child_program(), L"--print=100"}), L"", 20000, 4095,
      ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(output.size(), 100u);
}

TEST(Win32Backend, NamedMutexOfTheSession) {
  // The process id in the name keeps test runs that overlap in one session from seeing each
  // other's mutex.
  const std::wstring name = L"{kx-test-" + std::to_wstring(host::current_process_id()) + L"}";
  {
    const host::NamedMutex first(name);
    EXPECT_TRUE(first.Held());
    const host::NamedMutex second(name);
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.AlreadyExisted());
  }
  // Both earlier objects ended with the block. A named mutex lasts only while a handle to it is
  // open, so the same name is new again.
  const host::NamedMutex again(name);
  EXPECT_TRUE(again.Held());
  EXPECT_FALSE(again.AlreadyExisted());
}

TEST(Win32Backend, KnownFolderDesktops) {
  const std::wstring user = host::user_desktop_dir();
  const std::wstring common = host::common_desktop_dir();
  EXPECT_TRUE(host::is_absolute_path(user)) << host::wide_to_utf8(user);
  EXPECT_TRUE(host::is_absolute_path(common)) << host::wide_to_utf8(common);
  EXPECT_NE(host::fold_case(user), host::fold_case(common));
}

TEST(Win32Backend, VersionResourceThroughTheSystemsReader) {
  // This program's own VERSIONINFO, compiled by windres (tests/windows.cmake).
  const std::string block = host::get_file_version_info(host::exe_path());
  ASSERT_FALSE(block.empty());
  // Looks up one string in the table for language and code page 080404b0. A missing entry becomes
  // "(none)", so a comparison fails with readable text instead of dereferencing an empty optional.
  const auto text = [&](const wchar_t* name) {
    const std::optional<std::string> value =
        host::ver_query_value(block, std::wstring(L"\\StringFileInfo\\080404b0\\") + name);
    return value ? host::utf16le_to_wide(*value) : std::wstring(L"(none)");
  };
  EXPECT_EQ(text(L"ProductVersion"), L"3.1.4.1");
  EXPECT_EQ(text(L"FileDescription"), L"Version \"test\" program");
  EXPECT_EQ(text(L"ProductName"), L"KX 版本测试");
  const std::optional<std::string> fixed = host::ver_query_value(block, L"\\");
  // The root query returns the fixed part of the resource. Its 52 bytes are checked first, because
  // the reads at offsets 8 and 12 rely on that size.
  ASSERT_TRUE(fixed && fixed->size() == 52);
  // Each 32-bit value packs two version numbers, the first in the high half: 2.7 is 0x00020007 and
  // 18.28 is 0x0012001C.
  EXPECT_EQ(host::le::read32(*fixed, 8), (2u << 16) | 7u);  // file version 2.7.18.28
  EXPECT_EQ(host::le::read32(*fixed, 12), (18u << 16) | 28u);
  EXPECT_EQ(host::get_file_version_info(host::join(host::exe_dir(), L"no such file.exe")), "");
}

TEST(Win32Backend, AProfileWriteThatIsRefusedLeavesNoFile) {
  kx_test::TempDir dir;
  const std::wstring file = host::join(dir.wpath(), L"Config.ini");
  // A line break inside a value would start a new line in the file, so the write is refused before
  // the file is even created.
  EXPECT_FALSE(host::profile::write_string(file, L"s", L"k", L"line\r\nbreak"));
  EXPECT_FALSE(host::path_exists(file));
  EXPECT_TRUE(host::profile::write_string(file, L"s", L"k", L"v"));
  // Section and key were written in lower case and are asked for in upper case, so this also
  // checks lookup without regard to case.
  EXPECT_EQ(host::profile::read_string(file, L"S", L"K", L"", 16), L"v");
}

}  // namespace
