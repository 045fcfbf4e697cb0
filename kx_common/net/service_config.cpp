/*
 * Loads one installation's settings from its folder and derives the service URLs and the signed
 * request headers from them. LoadFrom resets the object and reads the environment, product type
 * and pin; DecodePin and ReadTestHosts then refine what was read. The URL methods choose a host by
 * product type first and by environment second. The header block takes its product type from the
 * caller but its pin or net-bar code from the loaded settings, so loading must come first.
 */
#include "kx_common/net/service_config.h"

#include <chrono>
#include <utility>

#include "host/path.h"
#include "host/profile.h"
#include "kx_build_settings.h"
#include "kx_common/net/json_text.h"

namespace {

// Paths are appended directly to a base, so they start without a slash and every base must end in
// one.
constexpr char kChannelPackagePath[] = "rk-assist/channelPackageConf/getChannelPackageConf";
constexpr char kVersionUpgradePath[] = "rk-version/version/upgrade";
constexpr char kNetbarUpgradePath[] = "netbar-api/version/upgrade";
constexpr char kDataReportPath[] = "log.gif?project=Mirvo";
// The text form that goes into the sign; it must stay equal to the number sent as reqChannel in
// BuildSignedHeadersAt.
constexpr char kReqChannel[] = "3";
constexpr size_t kTestHostUnits = 1024;

// Which loaded value is sent as pingCode; kNone leaves that header line out altogether.
enum class PingSource { kNone, kNetBarCode, kPin };

struct Identity {
  std::string_view product_type;
  PingSource ping;
  const char* app_id;
  const char* busi_type;
};

constexpr Identity kIdentities[] = {
    {"1", PingSource::kNetBarCode, kx_build::kAppId1, kx_build::kBusiType1},
    {"2", PingSource::kNone, kx_build::kAppId2, kx_build::kBusiType2},
    {"3", PingSource::kNone, kx_build::kAppId3, kx_build::kBusiType3},
    {"4", PingSource::kPin, kx_build::kAppId4, kx_build::kBusiType4},
    {"5", PingSource::kNone, kx_build::kAppId5, kx_build::kBusiType5},
};
constexpr Identity kDefaultIdentity = {"", PingSource::kNone, kx_build::kAppIdDefault,
                                       kx_build::kBusiTypeDefault};

// The result refers to a constant with static lifetime, so callers may keep it. A type outside the
// table, such as "0", gets the default identity.
const Identity& identity_of(std::string_view product_type) {
  for (const Identity& identity : kIdentities) {
    if (identity.product_type == product_type) return identity;
  }
  return kDefaultIdentity;
}

// A [TestHosts] value as a base URL, or "" when it cannot be one. Only https is taken, because
// transfers always verify the server; a missing trailing slash is added so paths append directly.
std::string test_host_base(const std::wstring& value) {
  std::string url = kx_common::other_helper::wide_to_utf8(value);
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size() ||
      kx_common::other_helper::to_lower(url.substr(0, kScheme.size()).c_str()) != kScheme) {
    return {};
  }
  // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and be
  // refused as control characters.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return {};
  }
  if (url.back() != '/') url += '/';
  return url;
}

// A header value ends at the first line break or NUL: a raw pin.dat may end in a new line, and
// anything after it would be sent as a header line of its own.
std::string header_value(const std::string& text) {
  // The explicit length 3 keeps the NUL in the search set. Without a match the whole text is
  // returned; "1234\r\n" gives "1234".
  return text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)));
}

}  // namespace

ServiceConfig& ServiceConfig::Instance() {
  static ServiceConfig* instance = new ServiceConfig();  // lives until the process ends
  return *instance;
}

// The order inside hosts_ is fixed by its use: environment_ is the index, so production must stay
// at 0 and the test environments at 1 and 2.
ServiceConfig::ServiceConfig()
    : production_bases_{kx_build::kHostOperationsPrimary, kx_build::kHostOperationsSecondary,
                        kx_build::kHostOperationsPrimary, kx_build::kHostOperationsSecondary,
                        kx_build::kHostOperationsPrimary},
      hosts_{{{kx_build::kHostOperationsPrimary, kx_build::kHostBrandProduction,
               kx_build::kHostNetbarProduction, kx_build::kHostDataProduction},
              {kx_build::kHostOperationsTest1, kx_build::kHostBrandTest1,
               kx_build::kHostNetbarTest1, kx_build::kHostDataTest1},
              {kx_build::kHostOperationsTest2, kx_build::kHostBrandTest2,
               kx_build::kHostNetbarTest2, kx_build::kHostDataTest2}}} {}

void ServiceConfig::Load(std::string_view product_type,
                         kx_common::other_helper::ModuleHandle module) {
  LoadFrom(product_type, kx_common::other_helper::get_module_dir(module));
}

// Starting from a fresh object drops everything an earlier load left, including replaced test
// hosts and the list of refused keys.
void ServiceConfig::LoadFrom(std::string_view product_type, const std::wstring& folder) {
  *this = ServiceConfig();
  const std::wstring client_ini = host::join(folder, L"client.ini");
  environment_ = host::profile::read_int(client_ini, L"General", L"LaunchMode", 0);
  product_value_ =
      host::profile::read_int(host::join(folder, L"Config\\Config.ini"), L"Product", L"value", 1);
  product_type_ = product_type;
  pin_ = kx_common::other_helper::load_file_bytes(host::join(folder, L"pin.dat"));
  // For type 1, pin.dat holds base64 of a JSON object; for other types pin_ keeps the file's raw
  // bytes. The file must be read before this call.
  if (product_type_ == "1") DecodePin();
  // ReadTestHosts uses environment_ as an array index unchecked, so this condition also keeps it
  // in range.
  if (environment_ == 1 || environment_ == 2) ReadTestHosts(client_ini);
}

// Test environments only: [TestHosts] of client.ini points an installation at a local service.
// "operations" replaces the operations API (BaseUrl of product types other than 1, 3 and 4, and
// with it the channel-package, version-upgrade and defence URLs), "brand" the brand API (BaseUrl
// of types 3 and 4), "netbar" the net-bar API (BaseUrl of type 1, netbar-api upgrade) and "data"
// the data-collection host in front of "log.gif?project=Mirvo".
void ServiceConfig::ReadTestHosts(const std::wstring& client_ini) {
  Hosts& hosts = hosts_[environment_];
  const std::pair<const wchar_t*, std::string*> keys[] = {{L"operations", &hosts.operations},
                                                          {L"brand", &hosts.brand},
                                                          {L"netbar", &hosts.netbar},
                                                          {L"data", &hosts.data}};
  for (const auto& [key, field] : keys) {
    const std::wstring value =
        host::profile::read_string(client_ini, L"TestHosts", key, L"", kTestHostUnits);
    std::string base = test_host_base(value);
    if (!base.empty()) {
      *field = std::move(base);
    } else if (!value.empty()) {
      refused_test_hosts_.push_back(kx_common::other_helper::wide_to_utf8(key));
    }
  }
}

// Replaces the encoded pin_ with the decoded one, so it must run only once per load. When the text
// is not valid JSON, root is null and all three fields become empty.
void ServiceConfig::DecodePin() {
  Json::Value root;
  kx_common::net::parse_json(kx_common::other_helper::base64_decode(pin_), root);
  pin_ = kx_common::net::json_string(root, "pin");
  net_bar_name_ = kx_common::net::json_string(root, "name");
  net_bar_code_ = kx_common::net::json_string(root, "netBarCode");
}

const ServiceConfig::Hosts& ServiceConfig::CurrentHosts() const {
  // Any LaunchMode other than 1 or 2, negative ones included, falls back to production, which
  // keeps the index inside hosts_.
  return hosts_[environment_ == 1 || environment_ == 2 ? environment_ : 0];
}

// The index counts only in production and for types other than 1, 3 and 4. There, type "2" with
// index 1 gets the secondary host, and index 7, past the end, gets the first entry.
std::string ServiceConfig::BaseUrl(unsigned int index) const {
  if (product_type_ == "3" || product_type_ == "4") return BrandApiBase();
  if (product_type_ == "1") return NetbarApiBase();
  if (environment_ == 1 || environment_ == 2) return CurrentHosts().operations;
  return index < production_bases_.size() ? production_bases_[index] : production_bases_[0];
}

std::string ServiceConfig::BrandApiBase() const {
  return CurrentHosts().brand;
}

std::string ServiceConfig::NetbarApiBase() const {
  return CurrentHosts().netbar;
}

std::string ServiceConfig::DataReportUrl() const {
  return CurrentHosts().data + kDataReportPath;
}

std::string ServiceConfig::ChannelPackageConfUrl() const {
  return BaseUrl(0) + kChannelPackagePath;
}

std::string ServiceConfig::VersionUpgradeUrl(unsigned int index) const {
  return BaseUrl(index) + (product_type_ == "1" ? kNetbarUpgradePath : kVersionUpgradePath);
}

std::string ServiceConfig::BuildSignedHeaders(std::string_view product_type) const {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const int64_t now_ms =
      duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return BuildSignedHeadersAt(product_type, now_ms);
}

std::string ServiceConfig::BuildSignedHeadersAt(std::string_view product_type,
                                                int64_t timestamp_ms) const {
  using kx_common::other_helper::string_format;
  const Identity& identity = identity_of(product_type);
  // The sign and the timeStamp line come from the same reading; taking the clock twice could make
  // them disagree.
  const std::string sign = MakeSign(timestamp_ms, kReqChannel);
  const int req_channel = 3;
  // %lld needs a long long, while int64_t is plain long on some platforms.
  const auto stamp = static_cast<long long>(timestamp_ms);
  if (identity.ping == PingSource::kNone) {
    return string_format("reqChannel:%d\r\nappId:%s\r\nbusiType:%s\r\ntimeStamp:%lld\r\nsign:%s",
                         req_channel, identity.app_id, identity.busi_type, stamp, sign.c_str());
  }
  // A raw pin may end in a line break, which would split the header block.
  const std::string ping_code =
      header_value(identity.ping == PingSource::kPin ? pin_ : net_bar_code_);
  return string_format(
      "pingCode:%s\r\nreqChannel:%d\r\nappId:%s\r\nbusiType:%s\r\ntimeStamp:%lld\r\nsign:%s",
      ping_code.c_str(), req_channel, identity.app_id, identity.busi_type, stamp, sign.c_str());
}

// The parts are joined without separators and in this order: for 1700000000000 and channel "3",
// the hashed text is "3", the secret, then "1700000000000".
std::string ServiceConfig::MakeSign(int64_t timestamp_ms, std::string_view req_channel) {
  std::string text(req_channel);
  text += kx_build::kSignSecret;
  text += std::to_string(timestamp_ms);
  return kx_common::other_helper::to_lower(kx_common::other_helper::md5_hex(text.c_str()).c_str());
}
