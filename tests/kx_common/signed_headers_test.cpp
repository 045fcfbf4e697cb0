/*
 * Checks the block of request headers that ServiceConfig builds and signs: the order of the lines,
 * the identity row picked by product type, the ping code and the signature. The tests write a
 * pin.dat into a temporary folder where they need one, load the configuration from that folder,
 * build the block and split it at its line breaks. Most blocks are built for a fixed time, so that
 * whole strings can be compared. The configuration is one shared object, so each test loads it
 * again before use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kx_build_settings.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "support/md5.h"
#include "support/temp_dir.h"

namespace {

namespace kb = kx_build;

// Gives one element more than there are line breaks, so the result is never empty and back() is
// valid. "a\r\nb" is cut at 1, goes on at 3 and gives "a" and "b". A break at the very end would
// add an empty last element.
std::vector<std::string> split_crlf(const std::string& block) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = block.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(block.substr(start, end - start));
  }
  lines.push_back(block.substr(start));
  return lines;
}

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Returns the shared instance and not a copy: a later load changes what earlier references see.
// Expectations for one load must therefore be checked before the next one.
ServiceConfig& load(const kx_test::TempDir& dir, const std::string& product_type) {
  ServiceConfig& config = ServiceConfig::Instance();
  config.LoadFrom(product_type, dir.wpath());
  return config;
}

TEST(SignedHeaders, LauncherBlockHasFiveLinesInOrderWithValidSign) {
  kx_test::TempDir dir;
  const ServiceConfig& config = load(dir, "2");
  // The block takes its time from the clock, so the stamp cannot be known beforehand. It has to
  // lie between two readings taken around the call.
  const int64_t before = now_ms();
  const std::string block = config.BuildSignedHeaders("2");
  const int64_t after = now_ms();

  ASSERT_FALSE(block.ends_with("\r\n"));
  const std::vector<std::string> lines = split_crlf(block);
  ASSERT_EQ(lines.size(), 5u) << block;
  EXPECT_EQ(lines[0], "reqChannel:3");
  EXPECT_EQ(lines[1], std::string("appId:") + kb::kAppId2);
  EXPECT_EQ(lines[2], std::string("busiType:") + kb::kBusiType2);
  ASSERT_TRUE(lines[3].starts_with("timeStamp:"));
  ASSERT_TRUE(lines[4].starts_with("sign:"));

  // 10 is the length of "timeStamp:", as 5 is that of "sign:" below. The size and digit checks
  // come first because std::stoll throws on text that is no number.
  const std::string stamp = lines[3].substr(10);
  ASSERT_EQ(stamp.size(), 13u);
  ASSERT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_GE(std::stoll(stamp), before);
  EXPECT_LE(std::stoll(stamp), after);
  // The expected digest uses the stamp text cut from the block, so the line and the signature must
  // carry the same time.
  EXPECT_EQ(lines[4].substr(5), kx_test::Md5Hex("3" + std::string(kb::kSignSecret) + stamp));
}

TEST(SignedHeaders, MakeSignIsLowerCaseMd5OfChannelSecretAndTime) {
  // The single digit 7 shows that the time is signed as plain decimal text, without padding to
  // thirteen digits.
  for (int64_t stamp : {int64_t{1700000000000}, int64_t{1700000000001}, int64_t{7}}) {
    const std::string sign = ServiceConfig::MakeSign(stamp, "3");
    EXPECT_EQ(sign, kx_test::Md5Hex("3" + std::string(kb::kSignSecret) + std::to_string(stamp)));
  }
  EXPECT_NE(ServiceConfig::MakeSign(1700000000000, "3"),
            ServiceConfig::MakeSign(1700000000001, "3"));
}

// Rows are chosen by exact comparison; anything else is the sibling product's default row.
TEST(SignedHeaders, IdentityRowByProductType) {
  // product_type is a std::string so that the last row keeps its two bytes, '4' and NUL. A
  // comparison that ended at the NUL would take it for "4" and pick the wrong row.
  const struct {
    std::string product_type;
    const char* app_id;
    const char* busi_type;
  } cases[] = {
      {"2", kb::kAppId2, kb::kBusiType2},
      {"3", kb::kAppId3, kb::kBusiType3},
      {"5", kb::kAppId5, kb::kBusiType5},
      {"02", kb::kAppIdDefault, kb::kBusiTypeDefault},
      {" 2", kb::kAppIdDefault, kb::kBusiTypeDefault},
      {"2 ", kb::kAppIdDefault, kb::kBusiTypeDefault},
      {"", kb::kAppIdDefault, kb::kBusiTypeDefault},
      {"0", kb::kAppIdDefault, kb::kBusiTypeDefault},
      {"6", kb::kAppIdDefault, kb::kBusiTypeDefault},
      {std::string("4\0", 2), kb::kAppIdDefault, kb::kBusiTypeDefault},
  };
  kx_test::TempDir dir;
  const ServiceConfig& config = load(dir, "2");
  const int64_t stamp = 1733300000123;
  for (const auto& c : cases) {
    const std::string expected =
        std::string("reqChannel:3\r\nappId:") + c.app_id + "\r\nbusiType:" + c.busi_type +
        "\r\ntimeStamp:1733300000123\r\nsign:" + ServiceConfig::MakeSign(stamp, "3");
    EXPECT_EQ(config.BuildSignedHeadersAt(c.product_type, stamp), expected)
        << "product type '" << c.product_type << "'";
  }
}

TEST(SignedHeaders, PingCodeRowsTakeNetBarCodeOrPin) {
  kx_test::TempDir dir;
  const int64_t stamp = 1733300000123;
  const std::string tail =
      "\r\ntimeStamp:1733300000123\r\nsign:" + ServiceConfig::MakeSign(stamp, "3");

  // For product type 1 the decoded JSON holds a pin as well as a netBarCode. NB-77 must win over
  // 9911.
  dir.Write("pin.dat",
            kx_common::other_helper::base64_encode(R"({"pin":"9911","netBarCode":"NB-77"})"));
  const ServiceConfig& netbar = load(dir, "1");
  EXPECT_EQ(netbar.BuildSignedHeadersAt("1", stamp),
            std::string("pingCode:NB-77\r\nreqChannel:3\r\nappId:") + kb::kAppId1 +
                "\r\nbusiType:" + kb::kBusiType1 + tail);

  dir.Write("pin.dat", "raw-pin");
  // This loads the same object that netbar refers to. Type 4 sends the text of pin.dat as it
  // stands.
  const ServiceConfig& brand = load(dir, "4");
  EXPECT_EQ(brand.BuildSignedHeadersAt("4", stamp),
            std::string("pingCode:raw-pin\r\nreqChannel:3\r\nappId:") + kb::kAppId4 +
                "\r\nbusiType:" + kb::kBusiType4 + tail);
}

TEST(SignedHeaders, EmptyPingCodeLeavesTheLineEmptyAfterTheColon) {
  kx_test::TempDir dir;
  const ServiceConfig& config = load(dir, "2");  // no pin.dat, nothing decoded
  // The row follows the argument and not the loaded type: the configuration was loaded for "2",
  // yet both types still get their pingCode line, which makes six lines instead of five.
  for (const char* product_type : {"1", "4"}) {
    const std::vector<std::string> lines =
        split_crlf(config.BuildSignedHeadersAt(product_type, 1733300000123));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "pingCode:");
    EXPECT_EQ(lines[1], "reqChannel:3");
  }
}

// A pin.dat saved with a line break must not add header lines of its own.
TEST(SignedHeaders, PinLineBreaksDoNotLeakIntoTheBlock) {
  kx_test::TempDir dir;
  // The line must end at the first CR, LF or NUL. The last pin is given with its length, 7,
  // because a plain literal would end at the NUL.
  for (const std::string& pin :
       {std::string("4711\r\n"), std::string("4711\nX-Injected:1"), std::string("4711\0zz", 7)}) {
    dir.Write("pin.dat", pin);
    const ServiceConfig& config = load(dir, "4");
    EXPECT_EQ(config.Pin(), pin);  // the stored pin stays as read
    const std::vector<std::string> lines = split_crlf(config.BuildSignedHeadersAt("4", 1));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "pingCode:4711");
    EXPECT_EQ(lines[1], "reqChannel:3");
  }
}

// The signature covers only the channel, the secret and the time.
TEST(SignedHeaders, SignDependsOnTimeOnly) {
  kx_test::TempDir dir;
  dir.Write("pin.dat", "some-pin");
  const ServiceConfig& config = load(dir, "4");
  // The signature is the last line of the block for every product type, with or without a pingCode
  // line in front.
  const auto sign_of = [&](const char* product_type, int64_t stamp) {
    return split_crlf(config.BuildSignedHeadersAt(product_type, stamp)).back();
  };
  EXPECT_EQ(sign_of("2", 1733300000123), sign_of("4", 1733300000123));
  EXPECT_EQ(sign_of("1", 1733300000123), sign_of("", 1733300000123));
  EXPECT_NE(sign_of("2", 1733300000123), sign_of("2", 1733300000124));
}

}  // namespace
