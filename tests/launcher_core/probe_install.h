// A temporary installation whose launcher.exe is the engine probe, pointed at a running
// update service.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
  explicit ProbeInstall(const UpdateService& service) {
    std::filesystem::copy_file(std::filesystem::path(KX_BIN_DIR) / "engine_probe",
                               dir_.path() / "launcher.exe");
    service.PointInstallation(dir_.path());
  }

  const TempDir& dir() const { return dir_; }
  std::string Path(const std::string& relative) const { return (dir_.path() / relative).string(); }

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
    std::istringstream in(dir_.Read("probe_result.json"));
    Json::parseFromStream(Json::CharReaderBuilder(), in, &result, nullptr);
    return result;
  }
  // The engine's log of today (plain text in a test environment).
  std::string Log() const {
    std::string all;
    if (!std::filesystem::is_directory(dir_.path() / "lg_log")) return all;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "lg_log")) {
      all += dir_.Read(std::filesystem::relative(e.path(), dir_.path()).string());
    }
    return all;
  }

 private:
  TempDir dir_;
};

// The path part of a URL of the service.
inline std::string UrlPath(const std::string& url) {
  const size_t host = url.find("//");
  const size_t slash = url.find('/', host == std::string::npos ? 0 : host + 2);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

}  // namespace kx_test
