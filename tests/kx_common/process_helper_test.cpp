/*
 * Starts real child processes, looks them up by name, parent and id, stops them, and captures the
 * output of a shell. Most tests go through a NamedChild, whose executable name contains this test
 * process's id, so a look-up by name sees only what that test started. A start, stop or spawn need
 * not show in the process list at once, so the tests poll for such changes. Failures inside
 * NamedChild::Start are only recorded; where the id matters, callers check it for 0 before going
 * on.
 */
#include "kx_common/process/process_helper.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>

#include "host/process.h"
#include "kx_common/log/logger.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

namespace ph = kx_common::process_helper;
namespace fs = std::filesystem;

// Makes child names differ between test runs going on at the same time, and is the parent id
// expected of each directly started child.
const auto kThisProcess = static_cast<ph::ProcessId>(kx_test::CurrentProcessId());

// A copy of the child program under a name no other test uses, and every process of that name
// stopped at the end.
class NamedChild {
 public:
  // With stem "KxProbe" and process id 1234 the file is "KxProbe-1234.exe". A failed copy throws,
  // so no test runs with a missing program.
  explicit NamedChild(const std::string& stem)
      : name_(stem + "-" + std::to_string(kThisProcess) + ".exe"), path_(dir_.path() / name_) {
    fs::copy_file(fs::path(kx_test::BinProgram("kx_test_child")), path_);
  }
  // The body runs before dir_ is destroyed, so the processes are stopped before their folder is
  // given up.
  ~NamedChild() {
    std::vector<ph::ProcessId> ids;
    // Parent id 0 means any parent, so grandchildren of the test are found too. The result is
    // ignored because finding none is normal once a test has stopped its child.
    ph::find_process_ids(wname(), ids, 0);
    for (ph::ProcessId id : ids) ph::terminate_process(id);
  }
  std::wstring wname() const { return fs::path(name_).wstring(); }
  std::wstring wpath() const { return path_.wstring(); }
  // The program's path is quoted as the first word of the line, so a space in the temporary
  // folder's path doesn't split it.
  ph::ProcessId Start(const std::wstring& arguments) const {
    ph::ProcessInformation info;
    const std::wstring line = L"\"" + wpath() + L"\" " + arguments;
    EXPECT_TRUE(ph::start_process(wpath().c_str(), line.c_str(), nullptr, info));
    return info.process_id;
  }

 private:
  // The order of these members matters: path_ is built from dir_ and name_, which must be
  // initialised before it.
  kx_test::TempDir dir_;
  std::string name_;
  fs::path path_;
};

TEST(ProcessIsExist, NameWithoutCaseAndWithoutFolder) {
  NamedChild child("KxProbe");
  const ph::ProcessId id = child.Start(L"");
  ASSERT_NE(id, 0u);
  std::wstring other_case = child.wname();
  // "KxProbe-1234.exe" becomes "KXPROBE-1234.EXE", a spelling that no file on disk has.
  for (wchar_t& c : other_case) c = static_cast<wchar_t>(std::towupper(c));
  EXPECT_TRUE(ph::process_is_exist(child.wname()));
  EXPECT_TRUE(ph::process_is_exist(other_case));
  EXPECT_FALSE(ph::process_is_exist(child.wpath()));  // a folder in the name finds nothing
  EXPECT_TRUE(ph::terminate_process(id));
  // Polled, because a process can stay in the list for a moment after terminate_process returns.
  EXPECT_TRUE(kx_test::WaitUntil([&] { return !ph::process_is_exist(child.wname()); }));
}

// One root and its two spawned children share a name, three processes in all; filtering by the
// root as parent must leave two.
TEST(FindProcesses, RootIsTheOneThatStartedTheOthers) {
  NamedChild child("KxRoot");
  const ph::ProcessId root = child.Start(L"--spawn-children=2");
  ASSERT_NE(root, 0u);
  std::vector<ph::ProcessId> all;
  // The root spawns its children after Start has returned, so the count is polled. Each round
  // clears the list, since find_process_ids appends and old ids would be counted again.
  ASSERT_TRUE(kx_test::WaitUntil([&] {
    all.clear();
    ph::find_process_ids(child.wname(), all, 0);
    return all.size() == 3;
  }));
  // The 99 stays at index 0, so two found children make a size of 3 and the loop below starts at
  // 1.
  std::vector<ph::ProcessId> children{99};  // appended to, not replaced
  EXPECT_TRUE(ph::find_process_ids(child.wname(), children, root));
  ASSERT_EQ(children.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_NE(children[i], root);
    EXPECT_EQ(ph::get_parent_process_id(children[i]), root);
  }
  ph::ProcessId found = 0;
  EXPECT_TRUE(ph::find_root_process_id(child.wname(), found));
  EXPECT_EQ(found, root);
  EXPECT_EQ(ph::get_parent_process_id(root), kThisProcess);

  // Finding no root still counts as success and leaves the output as it was, so callers must
  // preset it. find_process_ids differs: it returns false when nothing matches.
  ph::ProcessId untouched = 42;
  EXPECT_TRUE(ph::find_root_process_id(L"no-such-program.exe", untouched));
  EXPECT_EQ(untouched, 42u);
  std::vector<ph::ProcessId> none;
  EXPECT_FALSE(ph::find_process_ids(L"no-such-program.exe", none, 0));
  EXPECT_TRUE(none.empty());
}

// Look-ups with a list answer for the moment the list was read; without one, for now.
TEST(ProcessList, LookUpsOfOneMoment) {
  NamedChild child("KxMoment");
  // Must be read before the child starts; the test relies on this list not knowing the child.
  const ph::ProcessList before;
  ASSERT_TRUE(before.IsRead());
  const ph::ProcessId id = child.Start(L"");
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(ph::process_is_exist(child.wname(), before));
  EXPECT_TRUE(ph::process_is_exist(child.wname()));
  const ph::ProcessList after;
  std::vector<ph::ProcessId> ids;
  // This process is the parent filter here, and the child was started directly by it.
  EXPECT_TRUE(ph::find_process_ids(child.wname(), ids, kThisProcess, after));
  EXPECT_EQ(ids, std::vector<ph::ProcessId>{id});
  ph::ProcessId root = 0;
  // True although the older list has no match; root keeps its preset 0.
  EXPECT_TRUE(ph::find_root_process_id(child.wname(), root, before));
  EXPECT_EQ(root, 0u);
  EXPECT_TRUE(ph::find_root_process_id(child.wname(), root, after));
  EXPECT_EQ(root, id);
}

// The working folder is given explicitly here, and the command line doesn't begin with the
// program's path, so the image path below can't have been taken from it.
TEST(StartProcess, ConfirmsAndReportsTheId) {
  NamedChild child("KxStart");
  kx_test::TempDir work;
  ph::ProcessInformation info;
  // As text this is 0A1B2C3D "a b" c\"d. The third argument is c"d, which on Linux comes back in
  // quotes with its inner quote escaped, while Windows returns the line unchanged.
  const std::wstring line = L"0A1B2C3D \"a b\" c\\\"d";
  ASSERT_TRUE(ph::start_process(child.wpath().c_str(), line.c_str(), work.wpath().c_str(), info));
#ifdef _WIN32
  EXPECT_EQ(ph::get_process_command_line(info.process_id), line);
#else
  // Re-joined from the arguments the kernel holds.
  EXPECT_EQ(ph::get_process_command_line(info.process_id), L"0A1B2C3D \"a b\" \"c\\\"d\"");
#endif
  EXPECT_EQ(ph::get_process_image_path(info.process_id), child.wpath());

  // Preset to a non-zero id, so the 0 below shows that a failed start clears it.
  info.process_id = 7;
  EXPECT_FALSE(ph::start_process(L"/nonexistent/TavrinAide.exe", nullptr, nullptr, info));
  EXPECT_EQ(info.process_id, 0u);
  EXPECT_FALSE(ph::start_process(nullptr, nullptr, nullptr, info));
}

TEST(TerminateProcess, LogsThePathOnlyWhenItStopsAProcess) {
  kx_test::TempDir logs;
  Logger logger(L"test", logs.wpath() + L"/t_log");
  logger.SetLevel(LOG_LEVEL_ALL);
  // The helper logs through this global pointer, so it is set back to null before the local logger
  // is destroyed. That also keeps the stop in the child's destructor out of the log.
  g_logger = &logger;
  NamedChild child("KxStop");
  const ph::ProcessId id = child.Start(L"");
  // Of the three calls only the last stops a process. Id 0 reports success but, like the unknown
  // id, leaves no entry.
  EXPECT_FALSE(ph::terminate_process(0x7FFFFFF0u));  // no such process: no entry
  EXPECT_TRUE(ph::terminate_process(0));
  EXPECT_TRUE(ph::terminate_process(id));
  g_logger = nullptr;

  std::string text;
  for (const fs::directory_entry& file : fs::directory_iterator(logs.path())) {
    text += logs.Read(file.path().filename().string());
  }
  const std::string entry = "terminate_process_by_id = " + fs::path(child.wpath()).string();
  EXPECT_NE(text.find(entry), std::string::npos) << text;
  EXPECT_NE(text.find("kx_common::process_helper::terminate_process"), std::string::npos);
  // The first and the last occurrence are at the same position only when the text occurs once.
  EXPECT_EQ(text.find("terminate_process_by_id"), text.rfind("terminate_process_by_id"))
      << "one entry only";
  EXPECT_TRUE(kx_test::WaitUntil([&] { return !ph::process_is_exist(child.wname()); }));
}

TEST(ParentProcessId, MinusOneForNoProcess) {
  EXPECT_EQ(ph::get_parent_process_id(0x7FFFFFF0u), ph::kInvalidProcessId);
}

#ifndef _WIN32
TEST(DevicePathToDosPath, AbsolutePathsOnly) {
  wchar_t out[260];
  EXPECT_TRUE(ph::device_path_to_dos_path(L"/opt/app/launcher.exe", out));
  EXPECT_STREQ(out, L"/opt/app/launcher.exe");
  EXPECT_FALSE(ph::device_path_to_dos_path(L"relative/x", out));
  EXPECT_FALSE(ph::device_path_to_dos_path(L"", out));
  EXPECT_FALSE(ph::device_path_to_dos_path(nullptr, out));
  EXPECT_FALSE(ph::device_path_to_dos_path(L"/x", nullptr));
  // The slash and 259 letters make 260 characters, which with the terminating zero need 261
  // places, one more than out has.
  EXPECT_FALSE(ph::device_path_to_dos_path((L"/" + std::wstring(259, L'a')).c_str(), out));
}

#endif

// The shell is copied into a temporary folder so that "the program's own folder" is a path the
// test knows and can tell from the current one.
TEST(RunAndCapture, WorkingFolderAndLimits) {
  kx_test::TempDir dir;
  char buffer[4096];
#ifdef _WIN32
  fs::copy_file("C:\\windows\\system32\\cmd.exe", dir.path() / "cmd.exe");
  const std::wstring sh = (dir.path() / "cmd.exe").wstring();
  const wchar_t* const print_folder = L"/c cd";
  const wchar_t* const other_folder = L"C:\\windows";
  const std::string end_of_line = "\r\n";
  const wchar_t* const print_abcdef = L"/c echo abcdef";
  const std::wstring long_arguments = L"/c echo " + std::wstring(4096, L'x');
#else
  fs::copy_file("/bin/sh", dir.path() / "sh");
  const std::wstring sh = (dir.path() / "sh").wstring();
  const wchar_t* const print_folder = L"-c pwd";
  const wchar_t* const other_folder = L"/usr";
  const std::string end_of_line = "\n";
  const wchar_t* const print_abcdef = L"-c \"echo abcdef\"";
  const std::wstring long_arguments = L"-c \"echo " + std::wstring(4096, L'x') + L"\"";
#endif
  // Without a working folder the program's own folder is used.
  size_t n =
      ph::run_and_capture(buffer, sizeof buffer, nullptr, sh.c_str(), print_folder, false, 5000);
  EXPECT_EQ(std::string(buffer, n), fs::path(dir.path()).string() + end_of_line);
  n = ph::run_and_capture(buffer, sizeof buffer, other_folder, sh.c_str(), print_folder, false,
                          5000);
  EXPECT_EQ(std::string(buffer, n), host::wide_to_utf8(other_folder) + end_of_line);
  // With room for 3 bytes the output "abcdef" is cut to "abc". No byte is kept for a terminating
  // zero, so the text must be built from the returned length.
  n = ph::run_and_capture(buffer, 3, nullptr, sh.c_str(), print_abcdef, true, 5000);
  EXPECT_EQ(std::string(buffer, n), "abc");

  // Too much output is merely cut, as above, so the 0 here comes from the length of the arguments:
  // over 4096 characters.
  EXPECT_EQ(ph::run_and_capture(buffer, sizeof buffer, nullptr, sh.c_str(), long_arguments.c_str(),
                                false, 5000),
            0u);
  // A null buffer, a buffer of size 0 and a missing program path each give 0 bytes.
  EXPECT_EQ(ph::run_and_capture(nullptr, 10, nullptr, sh.c_str(), L"", false, 100), 0u);
  EXPECT_EQ(ph::run_and_capture(buffer, 0, nullptr, sh.c_str(), L"", false, 100), 0u);
  EXPECT_EQ(ph::run_and_capture(buffer, 10, nullptr, nullptr, L"", false, 100), 0u);
}

}  // namespace
