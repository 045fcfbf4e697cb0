/*
 * Runs the update service as a child process and steers it through files in one temporary folder:
 * releases under root, faults in faults.json, the port in a file of its own and the requests in
 * requests.jsonl. Start makes the certificates, launches the program and waits for the port it
 * reports. After that, setters replace files by renaming, publishing runs another tool on the same
 * root, and the request getters parse the log again on each call. Addresses are built from the
 * current host name and port, so another host name has to be set before an installation is pointed
 * here or a release published.
 */
#include "support/update_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/profile.h"
#include "host/text.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/wait.h"

namespace kx_test {

namespace {

namespace fs = std::filesystem;

constexpr int kStartTimeoutMs = 10000;

// Goes through UTF-8, so the result does not depend on the system's narrow code page.
std::wstring wide(const fs::path& path) {
  const std::u8string name = path.u8string();
  return host::utf8_to_wide(std::string(name.begin(), name.end()));
}

// Written beside the target and renamed, so the service never reads half a file.
bool write_atomic(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path temporary = file.string() + ".tmp";
  {
    // The block closes the stream before the rename, which Windows can refuse for an open file.
    // The flush brings out write errors, such as a full disk, while the old target is still in
    // place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) return false;
  }
  fs::rename(temporary, file, ec);
  return !ec;
}

std::string json_text(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  return Json::writeString(writer, value);
}

}  // namespace

UpdateService::UpdateService(Scheme scheme) : scheme_(scheme) {
#ifdef _WIN32
  host_ = "localhost";  // Schannel matches names only
#endif
  // A failed start marks the test as failed but does not throw. The object then exists with port
  // 0, which is why tests check Running before they go on.
  if (!Start()) ADD_FAILURE() << "update_service did not start";
}

UpdateService::~UpdateService() {
  // Zero means that no process was started, for instance because the certificates could not be
  // made.
  if (pid_ == 0) return;
  KillProgram(static_cast<int>(pid_));
  // The folder is removed right after this body, so the process gets up to two seconds to let go
  // of its files there.
  WaitUntil([this] { return !ProgramRunning(static_cast<int>(pid_)); }, 2000);
}

bool UpdateService::Start() {
  const fs::path ca = dir_.path() / "ca";
  std::error_code ec;
  fs::create_directories(ca, ec);
  // This has to finish before the launch below, whose arguments name the certificate and key
  // files.
  std::vector<std::string> make_ca = {"/bin/sh", std::string(KX_BIN_DIR) + "/make_test_ca.sh",
                                      LinuxPath(ca)};
  if (scheme_ == Scheme::kHttpsOtherName) make_ca.push_back("DNS:update.example.invalid");
  if (!RunTool(make_ca, 30000)) return false;
  fs::create_directories(Root(), ec);
  const fs::path port_file = dir_.path() / "port";
  // Port 0 lets the system choose a free port, so tests can run side by side; the number then has
  // to come back through the port file.
  std::vector<std::string> args = {std::string(KX_BIN_DIR) + "/update_service",
                                   "--port",
                                   "0",
                                   "--port-file",
                                   LinuxPath(port_file),
                                   "--cert",
                                   LinuxPath(ca / "server.pem"),
                                   "--key",
                                   LinuxPath(ca / "server.key"),
                                   "--root",
                                   LinuxPath(Root()),
                                   "--log",
                                   LinuxPath(dir_.path() / "requests.jsonl"),
                                   "--faults",
                                   LinuxPath(dir_.path() / "faults.json")};
#ifndef _WIN32
  // Under Wine the Linux runner ends what it started.
  args.insert(args.end(), {"--parent-pid", std::to_string(kx_test::CurrentProcessId())});
#endif
  if (scheme_ == Scheme::kHttp) args.insert(args.end(), {"--scheme", "http"});
  pid_ = static_cast<uint32_t>(StartProgram(args));
  if (pid_ == 0) return false;

  // Ready once it has written its port; a service that ends first never will be.
  const int pid = static_cast<int>(pid_);
  WaitUntil(
      [&] {
        // The file is opened again on each poll. While it is missing or empty the read fails and
        // port_ stays 0. The wait also ends when the process does, so its result alone does not
        // tell success.
        std::ifstream in(port_file);
        return (in >> port_ && port_ > 0) || !ProgramRunning(pid);
      },
      kStartTimeoutMs);
  if (port_ > 0 && ProgramRunning(pid)) return true;
  // Reset so that a port written by a service that has since ended is not kept. The pid stays, and
  // the destructor still handles it.
  port_ = 0;
  return false;
}

bool UpdateService::Running() const {
  return port_ > 0 && ProgramRunning(static_cast<int>(pid_));
}

std::string UpdateService::BaseUrl() const {
  const char* scheme = scheme_ == Scheme::kHttp ? "http" : "https";
  return std::string(scheme) + "://" + host_ + ":" + std::to_string(port_) + "/";
}

bool UpdateService::PointInstallation(const fs::path& install_dir) const {
  std::error_code ec;
  fs::create_directories(install_dir, ec);
  fs::copy_file(CaCert(), install_dir / "cacert.pem", fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  const std::wstring client_ini = wide(install_dir / "client.ini");
  const std::wstring base = host::utf8_to_wide(BaseUrl());
  bool ok = host::profile::write_string(client_ini, L"General", L"LaunchMode", L"1");
  for (const wchar_t* key : {L"operations", L"brand", L"netbar", L"data"}) {
    // The call stands before ok, so one failed write does not skip the remaining keys, yet the
    // result stays false.
    ok = host::profile::write_string(client_ini, L"TestHosts", key, base) && ok;
  }
  return ok;
}

bool UpdateService::Publish(const Release& release) const {
  std::vector<std::string> argv = {std::string(KX_BIN_DIR) + "/publish",
                                   "--root",
                                   LinuxPath(Root()),
                                   "--release",
                                   LinuxPath(release.files),
                                   "--version",
                                   std::to_string(release.version),
                                   "--channel",
                                   release.channel,
                                   "--base-url",
                                   BaseUrl(),
                                   "--is-update",
                                   std::to_string(release.is_update),
                                   "--content",
                                   release.content};
  // Optional arguments are left out when empty, so the tool never gets an option with an empty
  // path.
  if (!release.third_party.empty()) {
    argv.insert(argv.end(), {"--third-party", LinuxPath(release.third_party)});
  }
  if (!release.sign_key.empty())
    argv.insert(argv.end(), {"--sign-key", LinuxPath(release.sign_key)});
  return RunTool(argv, 600000);
}

bool UpdateService::SetCurrent(const std::string& channel, const Json::Value& current) const {
  return write_atomic(Root() / "channels" / channel / "current.json", json_text(current));
}

bool UpdateService::SetChannelPackage(const std::string& name, Json::Value branding,
                                      const std::string& skinex, const std::string& skinun) const {
  const std::pair<const char*, const std::string*> packages[] = {{"skinex.zip", &skinex},
                                                                 {"skinun.zip", &skinun}};
  // Matched with packages by index: skinex.zip belongs to updateBagPath and skinun.zip to
  // installUninstallBagPath.
  const char* const path_members[] = {"updateBagPath", "installUninstallBagPath"};
  for (size_t i = 0; i < 2; ++i) {
    const auto [file_name, bytes] = packages[i];
    if (bytes->empty()) continue;
    const std::string relative = "channel_packages/" + name + "/" + file_name;
    if (!write_atomic(Root() / relative, *bytes)) return false;
    // A path the caller has set is kept. Otherwise the one relative to the root is filled in, such
    // as channel_packages/official/skinex.zip; branding is a copy, so the caller's object does not
    // change.
    if (!branding.isMember(path_members[i])) branding[path_members[i]] = relative;
  }
  // Written last, so the answer does not name a package before its file is in place.
  return write_atomic(Root() / "channel_packages" / (name + ".json"), json_text(branding));
}

// Replaces the whole file, so faults set earlier are dropped unless the new array repeats them.
void UpdateService::SetFaults(const Json::Value& faults) const {
  if (!write_atomic(dir_.path() / "faults.json", json_text(faults))) {
    ADD_FAILURE() << "cannot write the faults file";
  }
}

void UpdateService::SetFault(const std::string& path, const std::string& key,
                             const Json::Value& value) const {
  Json::Value fault(Json::objectValue);
  fault["path"] = path;
  fault[key] = value;
  SetFault(fault);
}

void UpdateService::SetFault(const Json::Value& fault) const {
  Json::Value faults(Json::arrayValue);
  faults.append(fault);
  SetFaults(faults);
}

std::vector<Json::Value> UpdateService::Requests() const {
  std::vector<Json::Value> requests;
  std::istringstream lines(dir_.Read("requests.jsonl"));
  Json::CharReaderBuilder builder;
  for (std::string line; std::getline(lines, line);) {
    Json::Value request;
    std::string error;
    std::istringstream in(line);
    // Lines that do not parse are skipped, so a record still being written appears in a later
    // call. Before the log exists, Read gives an empty string and the list is empty.
    if (Json::parseFromStream(builder, in, &request, &error)) requests.push_back(request);
  }
  return requests;
}

std::vector<Json::Value> UpdateService::RequestsTo(const std::string& path) const {
  std::vector<Json::Value> matching;
  for (const Json::Value& request : Requests()) {
    // An exact comparison: a closing * has no special meaning here, unlike in the path of a fault.
    if (request["path"].asString() == path) matching.push_back(request);
  }
  return matching;
}

// Empties the log in place instead of removing it, so a writer that has it open goes on with the
// same file.
void UpdateService::ClearRequests() const {
  std::ofstream(dir_.path() / "requests.jsonl", std::ios::trunc);
}

}  // namespace kx_test
