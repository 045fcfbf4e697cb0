// The hand-over to the updater copy with real processes: the copy is made from the running
// program's file, started with the relaunch command line as its whole command line, counted by
// name, and removed while it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/path.h"
#include "host/process.h"
#include "kx_common/process/process_helper.h"
#include "launcher_core/test_engine.h"
#include "support/wait.h"

namespace kx_test {
namespace {

#ifdef _WIN32
constexpr char kChild[] = "kx_test_child.exe";
#else
constexpr char kChild[] = "kx_test_child";
#endif

namespace fs = std::filesystem;
namespace ph = kx_common::process_helper;

// Updater copies started from this installation.
std::vector<ph::ProcessId> UpdatersIn(const TempDir& install) {
  std::vector<ph::ProcessId> ids;
  std::vector<ph::ProcessId> found;
  ph::find_process_ids(L"__update__.exe", found, 0);
  for (ph::ProcessId id : found) {
    if (ph::get_process_image_path(id).starts_with(install.wpath() + host::kPathSeparator)) {
      ids.push_back(id);
    }
  }
  return ids;
}

class SelfReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(KX_BIN_DIR) / kChild, install_.path() / "launcher.exe");
  }
  void TearDown() override {
    for (ph::ProcessId id : UpdatersIn(install_)) host::terminate_process(id);
  }

  TempDir install_;
};

TEST_F(SelfReplaceTest, RenameLaunchStartsTheCopyWithTheRelaunchText) {
  TestEngine engine(install_);
  engine.SetRenameCmd(L"5F3A09BC");
  ASSERT_TRUE(engine.RenameLaunch());

  const std::vector<ph::ProcessId> ids = UpdatersIn(install_);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ph::get_process_image_path(ids[0]), engine.UpdaterPath());
  // The text alone is the copy's command line: its first argument, no program name before it.
  // The kernel's record of the command line may lag just behind the start.
  std::wstring command_line;
  WaitUntil([&] { return !(command_line = host::process_command_line(ids[0])).empty(); });
  EXPECT_EQ(command_line, L"5F3A09BC");
  EXPECT_FALSE(engine.IsUpdaterRunning());

  // A second copy from the same file: now two are running.
  ph::ProcessInformation second;
  ASSERT_TRUE(ph::start_process(engine.UpdaterPath().c_str(), L"again", nullptr, second));
  EXPECT_TRUE(engine.IsUpdaterRunning());

  engine.DeleteUpdaterCopy();
#ifdef _WIN32
  // Windows keeps a running program's file: the hidden command shell's DEL removes it once no
  // copy runs any more.
  EXPECT_TRUE(host::process_running(second.process_id));
  for (ph::ProcessId id : UpdatersIn(install_)) host::terminate_process(id);
  ASSERT_TRUE(WaitUntil([&] { return UpdatersIn(install_).empty(); }));
  engine.DeleteUpdaterCopy();
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(install_.path() / "__update__.exe"); }));
#else
  // A running copy can be removed; the running processes are not disturbed.
  EXPECT_FALSE(fs::exists(install_.path() / "__update__.exe"));
  EXPECT_TRUE(host::process_running(second.process_id));
#endif
}

TEST_F(SelfReplaceTest, RenameLaunchFailureRemovesTheCopy) {
  install_.Write("launcher.exe", "no program at all");
  TestEngine engine(install_);
  engine.SetRenameCmd(L"00");
  EXPECT_FALSE(engine.RenameLaunch());
  EXPECT_FALSE(fs::exists(install_.path() / "__update__.exe"));
  EXPECT_TRUE(UpdatersIn(install_).empty());
}

TEST_F(SelfReplaceTest, InitRemovesALeftoverCopy) {
  install_.Write("__update__.exe", "left over");
  TestEngine engine(install_);
  EXPECT_FALSE(fs::exists(install_.path() / "__update__.exe"));
  EXPECT_TRUE(fs::is_directory(install_.path() / "update"));
  EXPECT_TRUE(fs::is_directory(install_.path() / "config"));
}

}  // namespace
}  // namespace kx_test
