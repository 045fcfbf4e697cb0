// A temporary installation whose launcher.exe is the engine probe, pointed at a running
// update service. The installation is the temporary folder itself, or a folder of this name in it.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_secrets.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_service.h"

namespace kx_test {

inline Json::Value OneElementArray(const Json::Value& element) {
  Json::Value array(Json::arrayValue);
  array.append(element);
  return array;
}

class ProbeInstall {
 public:
  explicit ProbeInstall(const UpdateService& service, const std::string& folder = std::string())
      : root_(dir_.path() / folder) {
    std::filesystem::create_directories(root_);
    std::filesystem::copy_file(std::filesystem::path(KX_BIN_DIR) / "engine_probe",
                               root_ / "launcher.exe");
    service.PointInstallation(root_);
  }
  ~ProbeInstall() { ExpectNoBuildSecret(Log(), "the engine's log"); }
  ProbeInstall(const ProbeInstall&) = delete;
  ProbeInstall& operator=(const ProbeInstall&) = delete;

  const TempDir& dir() const { return dir_; }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Runs the probe to its end; its result, or null when it did not end well.
  Json::Value Run(const std::vector<std::string>& args, int timeout_ms = 180000) const {
    std::vector<std::string> argv{Path("launcher.exe")};
    argv.insert(argv.end(), args.begin(), args.end());
    if (RunProgram(argv, timeout_ms) != 0) return Json::Value();
    return Result();
  }
  int Start(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{Path("launcher.exe")};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartProgram(argv);
  }
  Json::Value Result() const {
    Json::Value result;
    std::istringstream in(Read("probe_result.json"));
    Json::parseFromStream(Json::CharReaderBuilder(), in, &result, nullptr);
    return result;
  }
  // The engine's log of today (plain text in a test environment).
  std::string Log() const {
    std::string all;
    if (!std::filesystem::is_directory(root_ / "lg_log")) return all;
    for (const auto& e : std::filesystem::directory_iterator(root_ / "lg_log")) {
      all += Read(std::filesystem::relative(e.path(), root_).string());
    }
    return all;
  }

 private:
  TempDir dir_;
  std::filesystem::path root_;
};

// The path part of a URL of the service.
inline std::string UrlPath(const std::string& url) {
  const size_t host = url.find("//");
  const size_t slash = url.find('/', host == std::string::npos ? 0 : host + 2);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

}  // namespace kx_test
