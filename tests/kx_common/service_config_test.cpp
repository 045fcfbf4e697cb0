/*
 * Writes small installation folders, loads the ServiceConfig singleton from them and checks the
 * environment, product value, pin data and service URLs that result. client.ini selects the
 * environment, Config/Config.ini gives the product value and pin.dat the pin, while the product
 * type passed to the load decides how the pin is read and which host serves as base. Every
 * Installation loads the same singleton, so a reference from an earlier Load shows the values of
 * the latest one, and expectations must come before the next load. Expected hosts are taken from
 * the build settings.
 */
#include "kx_common/net/service_config.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kx_build_settings.h"
#include "kx_common/other/other.h"
#include "support/temp_dir.h"

namespace {

namespace kb = kx_build;

// An installation folder with the given client.ini (none when empty) loaded as product type.
class Installation {
 public:
  explicit Installation(const std::string& client_ini = "") {
    if (!client_ini.empty()) dir_.Write("client.ini", client_ini);
  }
  const kx_test::TempDir& dir() const { return dir_; }
  // Const because it changes the singleton and not the folder. The returned reference outlives the
  // Installation, but its values last only until the next Load from any Installation.
  ServiceConfig& Load(const std::string& product_type = "2") const {
    ServiceConfig& config = ServiceConfig::Instance();
    config.LoadFrom(product_type, dir_.wpath());
    return config;
  }

 private:
  kx_test::TempDir dir_;
};

// launch_mode(2) gives a [General] section with LaunchMode=2. It ends with a line break, so
// another section can be appended directly.
std::string launch_mode(int environment) {
  return "[General]\r\nLaunchMode=" + std::to_string(environment) + "\r\n";
}

// Without any file the environment is 0, production, and the product value is 1; the texts stay
// empty.
TEST(ServiceConfigLoad, EmptyFolderGivesProductionAndDefaults) {
  Installation installation;
  const ServiceConfig& config = installation.Load("2");
  EXPECT_EQ(config.Environment(), 0);
  EXPECT_EQ(config.ProductValue(), 1);
  EXPECT_EQ(config.ProductType(), "2");
  EXPECT_EQ(config.Pin(), "");
  EXPECT_EQ(config.NetBarCode(), "");
  EXPECT_EQ(config.NetBarName(), "");
}

TEST(ServiceConfigLoad, EnvironmentFromClientIni) {
  // The number is read from the start of the value, so "1junk" is 1 and "abc" is 0. The name
  // counts only inside [General]. The last two contents hold zero bytes and are built with an
  // explicit length, as the string would otherwise end at the first of them.
  const struct {
    std::string client_ini;
    int environment;
  } cases[] = {
      {launch_mode(1), 1},
      {launch_mode(2), 2},
      {"[general]\nlaunchmode = 2\n", 2},  // names compare without case
      {"[General]\r\nLaunchMode=1junk\r\n", 1},
      {"[General]\r\nLaunchMode=abc\r\n", 0},
      {"[General]\r\nOther=1\r\n", 0},
      {"[Elsewhere]\r\nLaunchMode=1\r\n", 0},
      {"LaunchMode=1\r\n", 0},
      {std::string("\xff\xfe\x00\x01garbage\x80\x81\r\n[[[=\n", 17), 0},
      {std::string("\x00\x00\x00", 3), 0},
  };
  for (const auto& c : cases) {
    Installation installation(c.client_ini);
    EXPECT_EQ(installation.Load().Environment(), c.environment) << c.client_ini;
  }
}

// The file is written as config/CONFIG.INI here and as Config/Config.ini in the next test; both
// must be found, also on file systems that tell upper from lower case.
TEST(ServiceConfigLoad, ProductValueFromConfigIni) {
  Installation installation(launch_mode(1));
  installation.dir().Write("config/CONFIG.INI", "[Product]\r\nvalue=7\r\n");
  EXPECT_EQ(installation.Load().ProductValue(), 7);
}

// LaunchMode=2 in Config.ini has no effect, as only client.ini chooses the environment, yet the
// product value 3 from the same file is still used.
TEST(ServiceConfigLoad, MissingClientIniIsProductionEvenWithConfigIni) {
  Installation installation;
  installation.dir().Write("Config/Config.ini",
                           "[General]\r\nLaunchMode=2\r\n[Product]\r\nvalue=3\r\n");
  const ServiceConfig& config = installation.Load();
  EXPECT_EQ(config.Environment(), 0);
  EXPECT_EQ(config.ProductValue(), 3);
}

// For this product type the pin is opaque: zero bytes, line ends and a trailing byte order mark
// must all survive. The second content would decode to three values under product type 1, but here
// it stays undecoded and the net-bar fields stay empty.
TEST(ServiceConfigLoad, PinOfAnyBytesIsKeptByteForByteForProductType2) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\r\n\xef\xbb\xbf";
  const std::string json_pin =
      kx_common::other_helper::base64_encode(R"({"pin":"p1","name":"n1","netBarCode":"c1"})");
  for (const std::string& content : {bytes, json_pin}) {
    Installation installation;
    installation.dir().Write("pin.dat", content);
    const ServiceConfig& config = installation.Load("2");
    EXPECT_EQ(config.Pin(), content);
    EXPECT_EQ(config.NetBarCode(), "");
    EXPECT_EQ(config.NetBarName(), "");
  }
}

// The net-bar code is a JSON number and must arrive as the text "12345"; the name checks that text
// outside ASCII passes through unchanged.
TEST(ServiceConfigLoad, ProductType1DecodesBase64Json) {
  Installation installation;
  installation.dir().Write("pin.dat",
                           kx_common::other_helper::base64_encode(
                               R"({"pin":"8842","name":"网吧一号","netBarCode":12345})"));
  const ServiceConfig& config = installation.Load("1");
  EXPECT_EQ(config.Pin(), "8842");
  EXPECT_EQ(config.NetBarName(), "网吧一号");
  EXPECT_EQ(config.NetBarCode(), "12345");
}

TEST(ServiceConfigLoad, ProductType1WithUndecodablePinLeavesValuesEmpty) {
  // Each entry fails at a later stage: not base64, base64 of broken JSON, valid JSON that isn't an
  // object, and an object whose values are themselves an object and an array.
  const std::string contents[] = {
      "not base64 at all \x01\x02",
      kx_common::other_helper::base64_encode("{ broken json"),
      kx_common::other_helper::base64_encode(R"(["pin", "array"])"),
      kx_common::other_helper::base64_encode(R"({"pin":{"nested":1},"name":[1]})"),
  };
  for (const std::string& content : contents) {
    Installation installation;
    installation.dir().Write("pin.dat", content);
    const ServiceConfig& config = installation.Load("1");
    EXPECT_EQ(config.Pin(), "") << content;
    EXPECT_EQ(config.NetBarName(), "") << content;
    EXPECT_EQ(config.NetBarCode(), "") << content;
  }
}

// The singleton is loaded again by tests; nothing of an earlier load may survive.
TEST(ServiceConfigLoad, LoadReplacesEverythingOfAnEarlierLoad) {
  Installation first(
      "[General]\r\nLaunchMode=1\r\n[TestHosts]\r\noperations=https://127.0.0.1:9/\r\n");
  // Leaves both a net-bar code and, through client.ini, a replaced operations host in the
  // singleton for the later loads to clear.
  first.dir().Write("pin.dat", kx_common::other_helper::base64_encode(R"({"netBarCode":"c"})"));
  first.Load("1");
  Installation second;
  const ServiceConfig& config = second.Load("2");
  EXPECT_EQ(config.Environment(), 0);
  EXPECT_EQ(config.NetBarCode(), "");
  // The second load can't show whether the replaced host is gone, because production doesn't use
  // test hosts. A test environment without a [TestHosts] section does.
  Installation third(launch_mode(1));
  EXPECT_EQ(third.Load("2").BaseUrl(0), kb::kHostOperationsTest1);
}

// Product type 1 selects the net-bar host, 3 and 4 the brand host, and the other types listed,
// even an empty one, the operations host. The index matters only for operations in production: 1
// and 3 give the secondary host, the other listed values the primary. So index 5 is primary
// although it is odd, and UINT_MAX must not run past a table.
TEST(ServiceConfigUrls, BaseUrlByEnvironmentProductTypeAndIndex) {
  const struct {
    int environment;
    const char* product_type;
    unsigned int index;
    const char* expected;
  } cases[] = {
      {0, "2", 0, kb::kHostOperationsPrimary},    {0, "2", 1, kb::kHostOperationsSecondary},
      {0, "2", 2, kb::kHostOperationsPrimary},    {0, "2", 3, kb::kHostOperationsSecondary},
      {0, "2", 4, kb::kHostOperationsPrimary},    {0, "2", 5, kb::kHostOperationsPrimary},
      {0, "2", 7, kb::kHostOperationsPrimary},    {0, "2", UINT_MAX, kb::kHostOperationsPrimary},
      {5, "2", 1, kb::kHostOperationsSecondary},  // any other environment is production
      {-1, "2", 3, kb::kHostOperationsSecondary}, {1, "2", 0, kb::kHostOperationsTest1},
      {1, "2", 3, kb::kHostOperationsTest1},      {2, "2", 0, kb::kHostOperationsTest2},
      {2, "2", 1, kb::kHostOperationsTest2},      {2, "2", 9, kb::kHostOperationsTest2},
      {0, "5", 1, kb::kHostOperationsSecondary},  {0, "02", 1, kb::kHostOperationsSecondary},
      {0, "", 3, kb::kHostOperationsSecondary},   {0, "3", 1, kb::kHostBrandProduction},
      {1, "3", 0, kb::kHostBrandTest1},           {1, "3", 6, kb::kHostBrandTest1},
      {2, "4", 1, kb::kHostBrandTest2},           {0, "4", 3, kb::kHostBrandProduction},
      {0, "1", 1, kb::kHostNetbarProduction},     {1, "1", 0, kb::kHostNetbarTest1},
      {2, "1", 3, kb::kHostNetbarTest2},
  };
  // Each row gets its own folder and a new load, so no row depends on the order of the table.
  for (const auto& c : cases) {
    Installation installation(launch_mode(c.environment));
    EXPECT_EQ(installation.Load(c.product_type).BaseUrl(c.index), c.expected)
        << "environment " << c.environment << " type '" << c.product_type << "' index " << c.index;
  }
}

// An upgrade URL is the base URL for the given index followed by a path. Product type 1 has its
// own path, while brand and operations share one. The channel package URL takes no index and
// starts with the primary host here.
TEST(ServiceConfigUrls, EndpointUrls) {
  Installation production;
  const ServiceConfig& config = production.Load("2");
  EXPECT_EQ(config.ChannelPackageConfUrl(),
            std::string(kb::kHostOperationsPrimary) +
                "rk-assist/channelPackageConf/getChannelPackageConf");
  EXPECT_EQ(config.VersionUpgradeUrl(0),
            std::string(kb::kHostOperationsPrimary) + "rk-version/version/upgrade");
  EXPECT_EQ(config.VersionUpgradeUrl(1),
            std::string(kb::kHostOperationsSecondary) + "rk-version/version/upgrade");

  Installation netbar(launch_mode(2));
  // In a test environment index 4 leads to the same single host as any other index in these tests.
  EXPECT_EQ(netbar.Load("1").VersionUpgradeUrl(4),
            std::string(kb::kHostNetbarTest2) + "netbar-api/version/upgrade");

  Installation brand(launch_mode(1));
  EXPECT_EQ(brand.Load("3").VersionUpgradeUrl(2),
            std::string(kb::kHostBrandTest1) + "rk-version/version/upgrade");
}

// Brand, net-bar and data hosts follow the environment alone, whatever the product type.
TEST(ServiceConfigUrls, RoleBasesByEnvironment) {
  // Environment 3 is unknown and must give the production hosts, as 0 does.
  const struct {
    int environment;
    const char* brand;
    const char* netbar;
    const char* data;
  } cases[] = {
      {0, kb::kHostBrandProduction, kb::kHostNetbarProduction, kb::kHostDataProduction},
      {1, kb::kHostBrandTest1, kb::kHostNetbarTest1, kb::kHostDataTest1},
      {2, kb::kHostBrandTest2, kb::kHostNetbarTest2, kb::kHostDataTest2},
      {3, kb::kHostBrandProduction, kb::kHostNetbarProduction, kb::kHostDataProduction},
  };
  for (const auto& c : cases) {
    // Types 1, 2 and 4 have different base URLs, so a role base wrongly derived from the product
    // type would fail for at least one of them.
    for (const char* product_type : {"1", "2", "4"}) {
      Installation installation(launch_mode(c.environment));
      const ServiceConfig& config = installation.Load(product_type);
      EXPECT_EQ(config.BrandApiBase(), c.brand);
      EXPECT_EQ(config.NetbarApiBase(), c.netbar);
      EXPECT_EQ(config.DataReportUrl(), std::string(c.data) + "log.gif?project=Mirvo");
    }
  }
}

// Each role has a different address, so a mix-up between two roles shows in the expectations. The
// block is appended to the output of launch_mode.
constexpr char kTestHosts[] =
    "[TestHosts]\r\n"
    "operations=https://127.0.0.1:8443/\r\n"
    "brand=https://127.0.0.2:8443/\r\n"
    "netbar=https://127.0.0.3:8443/\r\n"
    "data=https://127.0.0.4:8443/\r\n";

// A replaced operations host serves every index, and the fixed paths are still added after it.
TEST(ServiceConfigTestHosts, ReplaceTheHostsOfTestEnvironments) {
  for (int environment : {1, 2}) {
    Installation installation(launch_mode(environment) + kTestHosts);
    const ServiceConfig& config = installation.Load("2");
    EXPECT_EQ(config.BaseUrl(1), "https://127.0.0.1:8443/");
    EXPECT_EQ(config.VersionUpgradeUrl(3), "https://127.0.0.1:8443/rk-version/version/upgrade");
    EXPECT_EQ(config.ChannelPackageConfUrl(),
              "https://127.0.0.1:8443/rk-assist/channelPackageConf/getChannelPackageConf");
    EXPECT_EQ(config.BrandApiBase(), "https://127.0.0.2:8443/");
    EXPECT_EQ(config.NetbarApiBase(), "https://127.0.0.3:8443/");
    EXPECT_EQ(config.DataReportUrl(), "https://127.0.0.4:8443/log.gif?project=Mirvo");
    // This load changes what config refers to, so the checks of product type 2 have to stand above
    // it. Type 4 now takes its base from the brand entry, and type 1 below takes it from the
    // net-bar entry.
    EXPECT_EQ(installation.Load("4").BaseUrl(0), "https://127.0.0.2:8443/");
    EXPECT_EQ(installation.Load("1").VersionUpgradeUrl(0),
              "https://127.0.0.3:8443/netbar-api/version/upgrade");
  }
}

// Production is reached in three ways: LaunchMode=0, no [General] section at all, and the unknown
// value 7. In each, the complete and usable [TestHosts] block must be ignored.
TEST(ServiceConfigTestHosts, NeverReadInProduction) {
  for (const std::string& general : {launch_mode(0), std::string(), launch_mode(7)}) {
    Installation installation(general + kTestHosts);
    const ServiceConfig& config = installation.Load("2");
    EXPECT_EQ(config.BaseUrl(0), kb::kHostOperationsPrimary);
    EXPECT_EQ(config.BaseUrl(1), kb::kHostOperationsSecondary);
    EXPECT_EQ(config.BrandApiBase(), kb::kHostBrandProduction);
    EXPECT_EQ(config.NetbarApiBase(), kb::kHostNetbarProduction);
    EXPECT_EQ(config.DataReportUrl(),
              std::string(kb::kHostDataProduction) + "log.gif?project=Mirvo");
  }
}

// Unusable values keep the build's host and are named for the log; a missing trailing slash is
// supplied. As on Windows a comment after a value belongs to the value.
TEST(ServiceConfigTestHosts, ValuesAreCheckedOneByOne) {
  // The operations value loses its quotes and gains a slash. The brand value is refused for using
  // http, and the data value because the comment after it has become part of it. The empty net-bar
  // value counts as not given.
  Installation installation(launch_mode(2) +
                            "[TestHosts]\r\n"
                            "operations=\"https://localhost:9443\"\r\n"
                            "brand=http://127.0.0.1:8080/\r\n"
                            "netbar=\r\n"
                            "data=https://127.0.0.4:8443/   ; data collection\r\n");
  const ServiceConfig& config = installation.Load("2");
  EXPECT_EQ(config.BaseUrl(0), "https://localhost:9443/");
  EXPECT_EQ(config.BrandApiBase(), kb::kHostBrandTest2);
  EXPECT_EQ(config.NetbarApiBase(), kb::kHostNetbarTest2);
  EXPECT_EQ(config.DataReportUrl(), std::string(kb::kHostDataTest2) + "log.gif?project=Mirvo");
  // Lists names of refused entries, not their values. The empty net-bar entry keeps the build's
  // host without being listed.
  EXPECT_EQ(config.RefusedTestHosts(), (std::vector<std::string>{"brand", "data"}));
  // The temporary Installation lives until the end of this statement, long enough for the load to
  // read its files. The list must be empty again, although the load before it refused two entries.
  EXPECT_TRUE(Installation(launch_mode(2) + kTestHosts).Load("2").RefusedTestHosts().empty());
}

// The README's example is what support staff copy: every value of it is taken.
TEST(ServiceConfigTestHosts, ReadmeExampleIsTaken) {
  // A file that can't be opened reads as empty text, which the check for the section heading below
  // turns into a failure.
  std::ifstream in(KX_SOURCE_DIR "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t begin = readme.find("[TestHosts]\n");
  ASSERT_NE(begin, std::string::npos);
  // Takes the text from the section heading up to the closing code fence, so the fence itself
  // doesn't reach client.ini.
  const std::string block = readme.substr(begin, readme.find("```", begin) - begin);
  // The example holds only the [TestHosts] section, so a test environment has to be put before it;
  // in production it would not be read.
  Installation installation(launch_mode(1) + block);
  const ServiceConfig& config = installation.Load("2");
  EXPECT_TRUE(config.RefusedTestHosts().empty()) << block;
  // The example uses one address for all four roles, so these checks show that each entry is
  // taken, not that the roles are kept apart.
  EXPECT_EQ(config.BaseUrl(0), "https://127.0.0.1:8443/");
  EXPECT_EQ(config.BrandApiBase(), "https://127.0.0.1:8443/");
  EXPECT_EQ(config.NetbarApiBase(), "https://127.0.0.1:8443/");
  EXPECT_EQ(config.DataReportUrl(), "https://127.0.0.1:8443/log.gif?project=Mirvo");
}

}  // namespace
