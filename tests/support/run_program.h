// Runs a program the way a user or a shortcut would and waits for it, for whole-process tests. In
// the Windows program's suites under Wine, these are the Linux tools of the tests (the update
// service, publish, the test CA's script), run through the Linux runner (run_program_win.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kx_test {

// Starts argv[0] with exactly this argv (argv[0] may differ from the file run when `file` is
// given) and waits up to timeout_ms. Returns the exit code, or -1 when it could not be started,
// did not end in time (it is killed then) or died by a signal.
int RunProgram(const std::vector<std::string>& argv, int timeout_ms,
               const std::string& file = std::string());

// Runs a program (found on PATH) to its end with its output and errors captured in `output`.
// Returns its exit code, or -1 when it could not start, was killed or did not end in time; one
// that overruns is ended, with whatever it started.
int RunCaptured(const std::vector<std::string>& argv, int timeout_ms, std::string& output);
// RunCaptured for a program that must succeed: false, with the output reported as a test
// failure, unless it ended with 0. The output goes to `output` when given.
bool RunTool(const std::vector<std::string>& argv, int timeout_ms, std::string* output = nullptr);

// Starts a program in the background; returns its process id (0 on failure).
int StartProgram(const std::vector<std::string>& argv, const std::string& file = std::string());
// True while the process runs (a zombie child of this process is reaped and does not count).
bool ProgramRunning(int pid);
void KillProgram(int pid);

// A path as these programs name it (under Wine, the Linux path of a Windows one).
std::string LinuxPath(const std::filesystem::path& path);

}  // namespace kx_test
