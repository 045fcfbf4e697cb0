// A temporary installation of the Windows build's programs under Wine: pointed at the local update
// service over HTTPS by name (Schannel matches names only), run in a Wine prefix of its own.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_service.h"
#include "wine/wine_paths.h"

namespace kx_test {

// The channel the installation belongs to, and where the Windows build's programs are.
inline constexpr char kWineChannel[] = "TavrinOwe";
inline const std::filesystem::path kWindowsBin = KX_WINDOWS_BIN_DIR;

class WineLauncher : public ::testing::Test {
 protected:
  using path = std::filesystem::path;

  void SetUp() override {
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::exists(kWindowsBin / "launcher.exe")) << "build the Windows program first";
    prefix_ = prefix_dir_.path() / "prefix";
    ASSERT_EQ(Prefix({"fresh"}), 0);
    for (const char* program : {"launcher.exe", "TavrinAide.exe", "DoReduruz.exe"}) {
      fs::copy_file(kWindowsBin / program, install_ / program);
    }
    service_.UseHostName("localhost");
    ASSERT_TRUE(service_.Running());
    ASSERT_TRUE(service_.PointInstallation(install_));
    Write("client_lifetime_ms", "3000");
    Write("resources/channelconfig.cfg", "[channel]\r\nfrom=TavrinOwe\r\n");
    release_.Write("data/readme.txt", "release notes 1141\n");
    Write("data/readme.txt", "release notes 1141\n");
  }

  void TearDown() override { Prefix({"stop"}); }

  int Prefix(const std::vector<std::string>& args, int timeout_ms = 120000) const {
    std::vector<std::string> argv = {KX_WINE_PREFIX_TOOL, args.at(0), prefix_.string()};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    return RunProgram(argv, timeout_ms);
  }

  // Runs a program of the installation under Wine and waits for it.
  int Run(const std::string& program, const std::vector<std::string>& args = {}) const {
    std::vector<std::string> argv = {"run", windows_path(install_ / program)};
    argv.insert(argv.end(), args.begin(), args.end());
    return Prefix(argv, 60000);
  }

  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((install_ / relative).parent_path());
    std::ofstream(install_ / relative, std::ios::binary) << bytes;
  }

  std::vector<Json::Value> ClientStarts() const {
    std::vector<Json::Value> starts;
    std::istringstream lines(read_bytes(install_ / "client_argv.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      Json::Value argv;
      std::istringstream in(line);
      if (Json::parseFromStream(Json::CharReaderBuilder(), in, &argv, nullptr)) {
        starts.push_back(argv);
      }
    }
    return starts;
  }

  std::string Log() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(install_ / "lg_log"))
      all += read_bytes(entry.path());
    return all;
  }

  TempDir prefix_dir_;
  path prefix_;
  TempDir root_;
  const path install_ = root_.path();
  TempDir release_;
  UpdateService service_;
};

}  // namespace kx_test
