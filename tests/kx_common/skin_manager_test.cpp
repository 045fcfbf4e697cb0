// Channel branding against the local update service over HTTPS: real packages, real logo files,
// real .lnk files on temporary desktops, read back with lnkinfo.
#include "kx_common/skin_manager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/path.h"
#include "host/profile.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "launcher_core/zip_writer.h"
#include "support/lnk_info.h"
#include "support/temp_dir.h"
#include "support/transfer_test.h"

namespace {

namespace fs = std::filesystem;
namespace oh = kx_common::other_helper;

constexpr wchar_t kDisplayName[] = L"塔文助手";
constexpr char kDisplayNameUtf8[] = "塔文助手";
constexpr char kChannel[] = "skin_channel";
constexpr char kConfPath[] = "/rk-assist/channelPackageConf/getChannelPackageConf";
constexpr char kUpdatePackagePath[] = "/channel_packages/skin_channel/skinex.zip";
constexpr char kInstallPackagePath[] = "/channel_packages/skin_channel/skinun.zip";
constexpr char kOldCopy[] = "old01.ico";
constexpr char kOldName[] = "Old Name";

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string zip_bytes(const Entries& entries) {
  kx_test::TempDir dir;
  {
    kx_test::ZipWriter zip((dir.path() / "p.zip").string());
    for (const auto& [name, bytes] : entries) zip.Add(name, bytes);
    if (!zip.Close()) ADD_FAILURE() << "cannot write the test archive";
  }
  return dir.Read("p.zip");
}

std::string md5_upper(const std::string& bytes) {
  char digest[33] = {};
  oh::md5_buffer_hex(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return oh::to_upper(digest);
}

const std::string kOldEx = zip_bytes({{"logo.ico", "old-logo"}});
const std::string kOldUn = zip_bytes({{"logo.ico", "old-logo"}, {"readme.txt", "old"}});
const std::string kNewEx = zip_bytes({{"logo.ico", "ex-logo"}, {"skin.xml", "<Window/>"}});
const std::string kNewUn = zip_bytes({{"logo.ico", "un-logo"}});
const std::string kNoLogoUn = zip_bytes({{"readme.txt", "no logo here"}});
const std::string kNotZip = "this is not a zip";

Json::Value branding(const std::string& shortcut_name) {
  Json::Value value;
  value["shortcutName"] = shortcut_name;
  value["trayName"] = "tray";
  return value;
}

Json::Value fault(const char* path, const char* key, const Json::Value& value) {
  Json::Value entry;
  entry["path"] = path;
  entry[key] = value;
  return entry;
}

std::string settings() {
  Json::Value root;
  root["version"] = 1141;
  root["channel_name"] = kChannel;
  root["busi_type"] = "busi";
  root["req_channel"] = 3;
  root["app_id"] = "app";
  root["product_type"] = "2";
  return root.toStyledString();
}

class SkinManagerTest : public kx_test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(service_.PointInstallation(install_.path()));
    ServiceConfig::Instance().LoadFrom("2", install_.wpath());
    setenv("XDG_DESKTOP_DIR", user_desktop_.path().c_str(), 1);
    setenv("KX_PUBLIC_DESKTOP", public_desktop_.path().c_str(), 1);
    logger_.SetLevel(LOG_LEVEL_ALL);
    g_logger = &logger_;
  }
  void TearDown() override { g_logger = nullptr; }

  // What an earlier run left: both packages, the logo and its copy, a shortcut under the old name.
  void WriteEarlierRun() const {
    install_.Write("res/skinex.zip", kOldEx);
    install_.Write("res/skinun.zip", kOldUn);
    install_.Write("res/logo.ico", "old-logo");
    install_.Write(std::string("res/") + kOldCopy, "old-logo");
    install_.Write("config/config.ini", std::string("[skin]\r\nlogo=") + kOldCopy + "\r\n");
    install_.Write("resources/channelconfig.cfg",
                   std::string("[shortcut]\r\nname=") + kOldName + "\r\n");
    public_desktop_.Write(std::string(kOldName) + ".lnk", "an old link");
  }

  // The branding step as the launcher runs it.
  bool Brand() const {
    SkinManager skin(install_.wpath());
    skin.Init(settings(), kDisplayName);
    const bool loaded = skin.LoadSkin();
    EXPECT_TRUE(skin.UpdateShortcut());
    return loaded;
  }

  std::string Installed(const std::string& relative) const {
    return fs::exists(install_.path() / relative) ? install_.Read(relative) : std::string();
  }
  std::string RecordedLogo() const {
    return oh::wide_to_utf8(host::profile::read_string(
        (install_.path() / "config/config.ini").wstring(), L"skin", L"logo", L"", 256));
  }
  std::string RecordedShortcut() const {
    return oh::wide_to_utf8(
        host::profile::read_string((install_.path() / "resources/channelconfig.cfg").wstring(),
                                   L"shortcut", L"name", L"", 256));
  }
  std::string Log() const {
    std::string text;
    for (const fs::directory_entry& file : fs::directory_iterator(logs_.path())) {
      text += logs_.Read(file.path().filename().string());
    }
    return text;
  }

  kx_test::TempDir install_;
  kx_test::TempDir user_desktop_;
  kx_test::TempDir public_desktop_;
  kx_test::TempDir logs_;
  Logger logger_{L"skin_test", logs_.wpath() + L"/skin_"};
};

struct BrandingCase {
  const char* name;
  Json::Value answer;  // the channel's branding; null: the service knows no such package
  std::string skinex;  // packages the service keeps for the channel
  std::string skinun;
  Json::Value faults;
  // Expected afterwards ("" for a file that must not exist).
  bool loaded;
  std::string skinex_after;
  std::string skinun_after;
  std::string logo_after;  // res/logo.ico
  bool new_copy;           // [skin] logo names a fresh random copy instead of the old one
  std::string copy_after;  // the file [skin] logo names
  std::string link;        // the shortcut's name
  int package_requests;
  const char* log;  // a text the log must hold
};

std::vector<BrandingCase> branding_cases() {
  Json::Value md5_match = branding("频道A");
  md5_match["updateBagMd5"] = md5_upper(kOldEx);
  md5_match["installUninstallBagMd5"] = md5_upper(kOldUn);
  Json::Value md5_match_unnamed = md5_match;
  md5_match_unnamed["shortcutName"] = "";
  const Json::Value none(Json::arrayValue);
  auto only = [](const Json::Value& entry) {
    Json::Value faults(Json::arrayValue);
    faults.append(entry);
    return faults;
  };
  return {
      {"new packages are stored and the last one's logo is copied", branding("频道A"), kNewEx,
       kNewUn, none, true, kNewEx, kNewUn, "un-logo", true, "un-logo", "频道A", 2,
       "SkinManager::LoadSkin"},
      {"an MD5 equal in other case downloads nothing", md5_match, kNewEx, kNewUn, none, true,
       kOldEx, kOldUn, "old-logo", false, "old-logo", "频道A", 0, "LoadSkin recv["},
      {"NoSuchKey keeps the old update package", branding("频道A"), kNewEx, kNewUn,
       only(fault(kUpdatePackagePath, "no_such_key", true)), true, kOldEx, kNewUn, "un-logo", true,
       "un-logo", "频道A", 2, "recv error[<?xml"},
      {"an install package that is no zip deletes the logo files", branding("频道A"), "", kNotZip,
       none, true, kOldEx, kNotZip, "", false, "", "频道A", 1, "unzip logo error"},
      {"a package without logo copies the logo there is", branding("频道A"), "", kNoLogoUn, none,
       true, kOldEx, kNoLogoUn, "old-logo", true, "old-logo", "频道A", 1, "LoadSkin recv["},
      {"success false deletes packages and logos", branding("频道A"), kNewEx, kNewUn,
       only(fault(kConfPath, "body", R"({"code":500,"msg":"busy","success":false})")), true, "", "",
       "", false, "", kDisplayNameUtf8, 0, "ret failed"},
      {"an answer that is no JSON deletes packages and logos", branding("频道A"), kNewEx, kNewUn,
       only(fault(kConfPath, "body", "<html>busy</html>")), true, "", "", "", false, "",
       kDisplayNameUtf8, 0, "parse data failed"},
      {"no package addresses delete packages and logos; the channel renames the shortcut",
       branding("B"), "", "", none, true, "", "", "", false, "", "B", 0, "LoadSkin recv["},
      {"no branding for the channel deletes packages and logos", Json::Value(), "", "", none, true,
       "", "", "", false, "", kDisplayNameUtf8, 0, "LoadSkin recv["},
      {"an empty shortcutName takes the display name", md5_match_unnamed, kNewEx, kNewUn, none,
       true, kOldEx, kOldUn, "old-logo", false, "old-logo", kDisplayNameUtf8, 0, "LoadSkin recv["},
      {"a network failure keeps everything", branding("频道A"), kNewEx, kNewUn,
       only(fault(kConfPath, "drop_after", 0)), true, kOldEx, kOldUn, "old-logo", false, "old-logo",
       kDisplayNameUtf8, 0, "LoadSkin recv["},
      {"a member of the wrong type changes nothing", branding("频道A"), kNewEx, kNewUn,
       only(fault(kConfPath, "body",
                  R"({"success":true,"retData":{"updateBagPath":{"a":1},"shortcutName":"X"}})")),
       false, kOldEx, kOldUn, "old-logo", false, "old-logo", kDisplayNameUtf8, 0, "LoadSkin recv["},
  };
}

TEST_F(SkinManagerTest, BrandingTable) {
  for (const BrandingCase& c : branding_cases()) {
    SCOPED_TRACE(c.name);
    for (const fs::path& dir :
         {install_.path() / "res", install_.path() / "config", install_.path() / "channel_packages",
          public_desktop_.path(), user_desktop_.path()}) {
      fs::remove_all(dir);
    }
    fs::remove_all(service_.Root() / "channel_packages");
    WriteEarlierRun();
    user_desktop_.Write(c.link + ".lnk", "the user's own copy");
    if (!c.answer.isNull()) {
      ASSERT_TRUE(service_.SetChannelPackage(kChannel, c.answer, c.skinex, c.skinun));
    }
    service_.SetFaults(c.faults);
    service_.ClearRequests();
    const size_t log_start = Log().size();

    EXPECT_EQ(Brand(), c.loaded);

    EXPECT_EQ(Installed("res/skinex.zip"), c.skinex_after);
    EXPECT_EQ(Installed("res/skinun.zip"), c.skinun_after);
    EXPECT_EQ(Installed("res/logo.ico"), c.logo_after);
    const std::string recorded = RecordedLogo();
    if (c.new_copy) {
      EXPECT_EQ(recorded.size(), 9u) << recorded;
      EXPECT_TRUE(recorded.ends_with(".ico")) << recorded;
      EXPECT_NE(recorded, kOldCopy);
    } else {
      EXPECT_EQ(recorded, kOldCopy);
    }
    EXPECT_EQ(Installed("res/" + recorded), c.copy_after);
    if (recorded != kOldCopy) {
      EXPECT_FALSE(fs::exists(install_.path() / "res" / kOldCopy));
    }

    const std::vector<Json::Value> requests = service_.RequestsTo(kConfPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["query"].asString(), std::string("packageName=") + kChannel);
    EXPECT_EQ(requests[0]["headers"]["version"].asString(), "1141") << requests[0];
    EXPECT_EQ(service_.RequestsTo(kUpdatePackagePath).size() +
                  service_.RequestsTo(kInstallPackagePath).size(),
              static_cast<size_t>(c.package_requests));

    const fs::path link = public_desktop_.path() / (c.link + ".lnk");
    const std::string info = kx_test::LnkInfo(link);
    EXPECT_EQ(kx_test::LnkField(info, "Local path"), oh::wide_to_utf8(host::exe_path())) << info;
    EXPECT_EQ(kx_test::LnkField(info, "Description"), c.link) << info;
    const std::string icon =
        c.copy_after.empty() ? std::string() : (install_.path() / "res" / recorded).string();
    EXPECT_EQ(kx_test::LnkField(info, "Icon location"), icon) << info;
    if (c.link != kOldName) {
      EXPECT_FALSE(fs::exists(public_desktop_.path() / (std::string(kOldName) + ".lnk")));
    }
    EXPECT_FALSE(fs::exists(user_desktop_.path() / (c.link + ".lnk")));
    EXPECT_EQ(RecordedShortcut(), c.link);
    const std::string log = Log().substr(log_start);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

}  // namespace
