// ServiceConfig: the installation's service environment, product identity and pin, every service
// URL, and the signed header block of API requests. Loaded once at start-up, read-only afterwards,
// so the update worker reads it without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kx_common/other/other.h"

class ServiceConfig {
 public:
  static ServiceConfig& Instance();

  // Reads client.ini, Config\Config.ini and pin.dat in the folder of the module (null: the
  // program itself).
  void Load(std::string_view product_type, kx_common::other_helper::ModuleHandle module = nullptr);
  // The same for an installation folder given by path.
  void LoadFrom(std::string_view product_type, const std::wstring& folder);

  int Environment() const { return environment_; }
  int ProductValue() const { return product_value_; }
  const std::string& ProductType() const { return product_type_; }
  const std::string& Pin() const { return pin_; }
  const std::string& NetBarCode() const { return net_bar_code_; }
  const std::string& NetBarName() const { return net_bar_name_; }

  // Keys of [TestHosts] whose value was refused (the build's host stays), in the order read. They
  // are kept for the log, which does not exist yet when the settings are loaded.
  const std::vector<std::string>& RefusedTestHosts() const { return refused_test_hosts_; }

  std::string BaseUrl(unsigned int index) const;
  std::string BrandApiBase() const;
  std::string NetbarApiBase() const;
  std::string DataReportUrl() const;
  std::string ChannelPackageConfUrl() const;
  std::string VersionUpgradeUrl(unsigned int index) const;

  // The identity header lines for the product type, joined by CR LF, none after the last.
  std::string BuildSignedHeaders(std::string_view product_type) const;
  // The same for a given clock reading, in milliseconds since 1970.
  std::string BuildSignedHeadersAt(std::string_view product_type, int64_t timestamp_ms) const;
  // 32 lower-case hex digits: MD5 of req_channel, the signing secret and the time stamp.
  static std::string MakeSign(int64_t timestamp_ms, std::string_view req_channel);

 private:
  struct Hosts {
    std::string operations;
    std::string brand;
    std::string netbar;
    std::string data;
  };

  ServiceConfig();
  const Hosts& CurrentHosts() const;
  void ReadTestHosts(const std::wstring& client_ini);
  void DecodePin();

  std::array<std::string, 5> production_bases_;
  int environment_ = 0;
  int product_value_ = 1;
  std::string pin_;
  std::string net_bar_code_;
  std::string net_bar_name_;
  std::string product_type_ = "0";
  // By environment: production, first test, second test.
  std::array<Hosts, 3> hosts_;
  std::vector<std::string> refused_test_hosts_;
};
