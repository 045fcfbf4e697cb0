/*
 * Builds an installation from copied programs, a configuration file and the address of an update
 * service, then runs programs from it and reads back what they left. Running programs are found by
 * comparing the image paths in the process table with paths of the installation, not by remembered
 * pids. Client starts and log text are read from files again on each call. Destruction ends the
 * remaining programs before it checks the log, and the folder goes last, with the member that owns
 * it.
 */
#include "support/test_install.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/path.h"
#include "host/process.h"
#include "host/text.h"
#include "support/build_secrets.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace kx_test {

namespace {

// Started on first use and kept until the test program exits, so installations without a service
// of their own share one start.
const UpdateService& shared_service() {
  static const UpdateService service;
  return service;
}

// The processes whose program file's path begins with the prefix.
std::vector<host::ProcessId> processes_running(const std::wstring& prefix) {
  std::vector<host::ProcessEntry> processes;
  host::process_snapshot(processes);
  std::vector<host::ProcessId> ids;
  for (const host::ProcessEntry& p : processes) {
    // The comparison is plain text, so a folder needs its closing slash: without it, kx_test_1
    // would also match programs in kx_test_12.
    if (host::process_image_path(p.id).starts_with(prefix)) ids.push_back(p.id);
  }
  return ids;
}

}  // namespace

TestInstall::TestInstall(const std::string& folder, const UpdateService* service,
                         const std::string& launcher)
    : root_(dir_.path() / folder) {
  fs::create_directories(root_);
  fs::copy_file(fs::path(KX_BIN_DIR) / launcher, root_ / "launcher.exe",
                fs::copy_options::overwrite_existing);
  for (const char* program : {"TavrinAide.exe", "DoReduruz.exe"}) {
    fs::copy_file(fs::path(KX_BIN_DIR) / program, root_ / program,
                  fs::copy_options::overwrite_existing);
  }
  // The service is used here and not stored, so the caller keeps it alive for as long as the
  // launcher has to reach it.
  if (!(service != nullptr ? *service : shared_service()).PointInstallation(root_)) {
    ADD_FAILURE() << "cannot point the installation at the update service";
  }
  Write("Config/Config.ini", "[Product]\r\nvalue=1\r\n");
}

void TestInstall::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = root_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string TestInstall::Read(const std::string& relative) const {
  std::ifstream in(root_ / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TestInstall::~TestInstall() {
  // Looks below the whole temporary folder, not only root_, which may be a folder inside it.
  for (host::ProcessId id : processes_running(dir_.wpath() + L"/")) {
    KillProgram(static_cast<int>(id));
  }
  ExpectNoBuildSecret(Log(), "the installation's log");
}

size_t TestInstall::ClientsRunning() const {
  return processes_running(host::utf8_to_wide(Path("TavrinAide.exe"))).size();
}

// The order of the two checks matters: a client that ends after the first has already left its
// record for the second. The other way round, one could start and end between them unseen.
bool TestInstall::NoClientStarted() const {
  // The stand-in writes its record first thing, so one started before the look at the process
  // table is either running or recorded.
  return ClientsRunning() == 0 && ClientStarts().empty();
}

bool TestInstall::LaunchersEnded() const {
  return processes_running(host::utf8_to_wide(Path("launcher.exe"))).empty() &&
         processes_running(host::utf8_to_wide(Path("__update__.exe"))).empty();
}

std::string TestInstall::Path(const std::string& relative) const {
  return (root_ / relative).string();
}

int TestInstall::RunLauncher(const std::vector<std::string>& args, int timeout_ms) const {
  std::vector<std::string> argv{Path("launcher.exe")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, timeout_ms);
}

int TestInstall::Start(const std::string& program, const std::vector<std::string>& args) const {
  std::vector<std::string> argv{Path(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProgram(argv);
}

std::vector<std::vector<std::string>> TestInstall::ClientStarts() const {
  std::vector<std::vector<std::string>> starts;
  std::ifstream in(root_ / "client_argv.jsonl");
  std::string line;
  // A line that does not parse, such as one still being written, is skipped, so that start shows
  // up in a later call.
  while (std::getline(in, line)) {
    Json::Value array;
    std::istringstream text(line);
    if (!Json::parseFromStream(Json::CharReaderBuilder(), text, &array, nullptr)) continue;
    std::vector<std::string> argv;
    for (const Json::Value& a : array) argv.push_back(a.asString());
    starts.push_back(argv);
  }
  return starts;
}

std::string TestInstall::Log() const {
  std::string all;
  std::error_code ec;
  // With the error code, a missing log folder gives an empty loop and so an empty log. Files are
  // joined in directory order, which need not be the order of their names or times.
  for (const auto& entry : fs::directory_iterator(root_ / "lg_log", ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

}  // namespace kx_test
