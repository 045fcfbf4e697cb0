// A test fixture for in-process transfers against a running update service: libcurl initialised,
// the service's CA trusted beside the program (support/trust_service.h), files served from its
// releases folder and one fault at a time.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "kx_common/net/curl_setup.h"
#include "support/update_service.h"

namespace kx_test {

// True when the service's CA is in the bundle "cacert.pem" beside this program. The bundle
// collects the newest CAs of every test process of the program, so that programs running side by
// side never drop each other's; each transfer test program has a folder of its own.
bool TrustServiceBesideProgram(const UpdateService& service);

class TransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(kx_common::net::global_init()); }
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    ASSERT_TRUE(TrustServiceBesideProgram(service_));
  }

  // Serves the bytes under the name; returns its URL. Bytes that replace a file are a new
  // version of it, written a second later, with new validators.
  std::string Serve(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = service_.Root() / name;
    std::filesystem::create_directories(file.parent_path());
    std::error_code ec;
    const auto before = std::filesystem::last_write_time(file, ec);
    std::ofstream(file, std::ios::binary) << bytes;
    if (!ec) std::filesystem::last_write_time(file, before + std::chrono::seconds(1));
    return service_.BaseUrl() + name;
  }
  // Makes this fault the only one, for the path ("/name").
  void Fault(const std::string& path, Json::Value fault) const {
    fault["path"] = path;
    Json::Value faults(Json::arrayValue);
    faults.append(fault);
    service_.SetFaults(faults);
  }
  Json::Value OnlyRequestTo(const std::string& path) const {
    const std::vector<Json::Value> requests = service_.RequestsTo(path);
    EXPECT_EQ(requests.size(), 1u) << path;
    return requests.empty() ? Json::Value() : requests.front();
  }

  UpdateService service_;
};

}  // namespace kx_test
