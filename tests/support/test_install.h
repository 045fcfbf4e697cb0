// A temporary installation folder with the built launcher and the stand-ins of the main client
// and its companion service, set to a test environment (the log is plain text) whose update
// service is the given one, or one that the test program shares among its installations: a
// service that answers is what a start meets in the field, and never waits out the retry pause.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/update_service.h"

namespace kx_test {

class TestInstall {
 public:
  // The installation is the temporary folder itself, or a folder of this name inside it. Its
  // launcher.exe is the built program of that name, or the one named by launcher (for instance
  // "launcher_keyed.exe", which verifies update lists).
  explicit TestInstall(const std::string& folder = std::string(),
                       const UpdateService* service = nullptr,
                       const std::string& launcher = "launcher.exe");
  ~TestInstall();  // kills every program that still runs from the folder

  // A path inside the installation.
  std::string Path(const std::string& relative) const;
  // Writes a file inside the installation, creating its folders.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

  // Runs launcher.exe with these arguments after the program path; returns its exit code.
  int RunLauncher(const std::vector<std::string>& args = {}, int timeout_ms = 30000) const;
  // Starts a program of the folder in the background with these arguments; returns its pid.
  int Start(const std::string& program, const std::vector<std::string>& args = {}) const;

  // Every start of the stand-in client so far, each its whole argv. A start is recorded by the
  // client itself, a moment after the launcher started it.
  std::vector<std::vector<std::string>> ClientStarts() const;
  // The stand-in clients of this installation running now.
  size_t ClientsRunning() const;
  // No client has been started so far: none runs and none was recorded.
  bool NoClientStarted() const;
  // No launcher and no updater copy of this installation runs: nothing more can start.
  bool LaunchersEnded() const;
  // Today's log of launcher.exe (plain text in a test environment).
  std::string Log() const;

 private:
  TempDir dir_;
  std::filesystem::path root_;
};

}  // namespace kx_test
