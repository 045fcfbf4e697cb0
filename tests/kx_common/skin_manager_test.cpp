// Channel branding against the local update service over HTTPS: real packages, real logo files,
// real .lnk files on temporary desktops, read back with lnkinfo.
#include "kx_common/skin_manager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/path.h"
#include "host/profile.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "kx_common/skin/skin_names.h"
#include "support/build_secrets.h"
#include "support/lnk_info.h"
#include "support/md5.h"
#include "support/raw_zip.h"
#include "support/temp_dir.h"
#include "support/transfer_test.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
namespace oh = kx_common::other_helper;

// The same text twice: wide for SkinManager::Init, UTF-8 for comparing with links and records.
// Change both together.
constexpr wchar_t kDisplayName[] = L"塔文助手";
constexpr char kDisplayNameUtf8[] = "塔文助手";
constexpr char kChannel[] = "skin_channel";
constexpr char kConfPath[] = "/rk-assist/channelPackageConf/getChannelPackageConf";
constexpr char kUpdatePackagePath[] = "/channel_packages/skin_channel/skinex.zip";
constexpr char kInstallPackagePath[] = "/channel_packages/skin_channel/skinun.zip";
// Nine characters, the same length as the name of a fresh copy. A length check alone would accept
// this old name, so the table test also compares the names.
constexpr char kOldCopy[] = "old01.ico";
constexpr char kOldName[] = "Old Name";

using Entries = std::vector<std::pair<std::string, std::string>>;

// The inner block destroys the writer before the file is read back. ADD_FAILURE is used because a
// fatal assertion cannot stand in a function that returns a value.
std::string zip_bytes(const Entries& entries) {
  kx_test::TempDir dir;
  {
    kx_test::ZipWriter zip((dir.path() / "p.zip").string());
    for (const auto& [name, bytes] : entries) zip.Add(name, bytes);
    if (!zip.Close()) ADD_FAILURE() << "cannot write the test archive";
  }
  return dir.Read("p.zip");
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

// One entry of the list given to SetFaults: the request path it applies to and, under key, what
// goes wrong there. A caller can add further members, as the 503 answer does with its body.
Json::Value fault(const char* path, const char* key, const Json::Value& value) {
  Json::Value entry;
  entry["path"] = path;
  entry[key] = value;
  return entry;
}

// The version and the channel name come back in the request that BrandingTable checks, as the
// version header and the packageName query.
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

// Gives each test its own installation, desktops and log folder, with the local service answering
// for the channel. The order of the members matters: the desktop paths are built from desktops_
// and the logger from logs_, so the folders must be declared first. They then also outlive what
// uses them.
class SkinManagerTest : public kx_test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(service_.PointInstallation(install_.path()));
    ServiceConfig::Instance().LoadFrom("2", install_.wpath());
    fs::create_directories(user_desktop_);
    fs::create_directories(public_desktop_);
    // Both desktops are redirected through the environment and set again for each test, because
    // every fixture has new folders.
    setenv("XDG_DESKTOP_DIR", user_desktop_.c_str(), 1);
    setenv("KX_PUBLIC_DESKTOP", public_desktop_.c_str(), 1);
    logger_.SetLevel(LOG_LEVEL_ALL);
    g_logger = &logger_;
  }
  void TearDown() override {
    // The global pointer refers to a member of this fixture and must be cleared before that member
    // is destroyed.
    g_logger = nullptr;
    kx_test::ExpectNoBuildSecret(Log(), "the branding's log");
  }

  // What an earlier run left: both packages, the logo and its copy, a shortcut under the old name.
  void WriteEarlierRun() const {
    install_.Write("res/skinex.zip", kOldEx);
    install_.Write("res/skinun.zip", kOldUn);
    install_.Write("res/logo.ico", "old-logo");
    install_.Write(std::string("res/") + kOldCopy, "old-logo");
    // The recorded name ties the copy to the branding: a new logo replaces the copy named here,
    // and BrandingTable expects the old file to be gone afterwards.
    install_.Write("config/config.ini", std::string("[skin]\r\nlogo=") + kOldCopy + "\r\n");
    install_.Write("resources/channelconfig.cfg",
                   std::string("[shortcut]\r\nname=") + kOldName + "\r\n");
    // Plain text instead of a real link, so a test can tell by the content whether the file was
    // left alone.
    desktops_.Write(std::string("public/") + kOldName + ".lnk", "an old link");
  }

  // The branding step as the launcher runs it.
  bool Brand() const {
    SkinManager skin(install_.wpath());
    skin.Init(settings(), kDisplayName);
    const bool loaded = skin.LoadSkin();
    // Expected to succeed even when LoadSkin fails, since the display name can still serve as the
    // shortcut's name. A test in which no shortcut can be made must call SkinManager itself
    // instead of using Brand.
    EXPECT_TRUE(skin.UpdateShortcut());
    return loaded;
  }

  // Gives "" for a missing file, which is how the table writes "must not exist". An empty file
  // would look the same.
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
  // Reads whatever files the logger has written so far, so it can be called in the middle of a
  // test and again in TearDown.
  std::string Log() const {
    std::string text;
    for (const fs::directory_entry& file : fs::directory_iterator(logs_.path())) {
      text += logs_.Read(file.path().filename().string());
    }
    return text;
  }

  kx_test::TempDir install_;
  // Both desktops in one folder of the test's own, so that a name that steps out of one is still
  // seen.
  kx_test::TempDir desktops_;
  const fs::path user_desktop_ = desktops_.path() / "user";
  const fs::path public_desktop_ = desktops_.path() / "public";
  kx_test::TempDir logs_;
  Logger logger_{L"skin_test", logs_.wpath() + L"/skin_"};
};

// One row of BrandingTable: what the service holds and how it misbehaves, then the state expected
// in the installation, on the desktops and in the log.
struct BrandingCase {
  const char* name;
  Json::Value answer;  // the channel's branding; null: the service knows no such package
  // An empty string stands for a package the service does not keep. If only one of the two is
  // missing, the old file of that name stays. If both are missing, both old files are deleted.
  std::string skinex;  // packages the service keeps for the channel
  std::string skinun;
  Json::Value faults;
  // Expected afterwards ("" for a file that must not exist).
  bool loaded;
  std::string skinex_after;
  std::string skinun_after;
  std::string logo_after;  // res/logo.ico
  // When this is false the record still names the old copy, even in the rows where that file has
  // been deleted and copy_after is "".
  bool new_copy;           // [skin] logo names a fresh random copy instead of the old one
  std::string copy_after;  // the file [skin] logo names
  std::string link;        // the shortcut's name
  // Counts requests for the two package paths together, including those that fail. The request for
  // the branding itself is checked separately.
  int package_requests;
  const char* log;  // a text the log must hold
};

std::vector<BrandingCase> branding_cases() {
  // The service announces the MD5 of each package it keeps.
  const Json::Value fresh = branding("频道A");
  Json::Value wrong_md5 = branding("频道A");
  // An MD5 set here replaces the one the service would announce, so the package that arrives
  // cannot match it.
  wrong_md5["installUninstallBagMd5"] = kx_test::Md5Upper("something else");
  Json::Value md5_match = branding("频道A");
  // The digests of the packages already installed, in upper case. They match what is on disk, so
  // nothing is fetched although the service keeps newer packages.
  md5_match["updateBagMd5"] = kx_test::Md5Upper(kOldEx);
  md5_match["installUninstallBagMd5"] = kx_test::Md5Upper(kOldUn);
  const auto md5_match_named = [&](const std::string& name) {
    Json::Value answer = md5_match;
    answer["shortcutName"] = name;
    return answer;
  };
  std::string too_long;
  // 300 characters of three bytes each make 900 bytes in UTF-8. Common file systems allow 255
  // bytes, or 255 UTF-16 units on Windows, so no link can be saved under this name.
  for (int i = 0; i < 300; ++i) too_long += "长";
  Json::Value huge(Json::objectValue);
  huge["success"] = true;
  // 2 << 20 is 2,097,152, so the tray name alone takes 2 MiB. The answer is well-formed and
  // successful, which leaves its size as the only reason to stop it.
  huge["retData"]["trayName"] = std::string(2 << 20, 't');
  Json::Value clear_text = branding("频道A");
  // The service never sees a request for this address, so the row that uses it expects one package
  // request, the one for the install package.
  clear_text["updateBagPath"] = "http://127.0.0.1:1/skinex.zip";
  Json::Value busy = fault(kInstallPackagePath, "status", 503);
  // The error comes with a body, which must not be stored as the package.
  busy["body"] = "<html>busy</html>";
  const Json::Value none(Json::arrayValue);
  // SetFaults takes a list, so a single entry is wrapped in an array. An empty array means that
  // nothing goes wrong.
  auto only = [](const Json::Value& entry) {
    Json::Value faults(Json::arrayValue);
    faults.append(entry);
    return faults;
  };
  // The rows separate two kinds of trouble. A channel answer that arrives but reports failure, is
  // no JSON or names no packages deletes the packages and logos. One that does not arrive, or is
  // cut off for its size, leaves them as they were. LoadSkin returns true in both kinds and false
  // only for the member of the wrong type. For example, when the update package fails and the
  // install package arrives, skinex.zip stays old, skinun.zip is new, the logo is "un-logo" and
  // two requests are counted.
  return {
      {"new packages are stored and the last one's logo is copied", fresh, kNewEx, kNewUn, none,
       true, kNewEx, kNewUn, "un-logo", true, "un-logo", "频道A", 2, "SkinManager::LoadSkin"},
      {"an MD5 equal in other case downloads nothing", md5_match, kNewEx, kNewUn, none, true,
       kOldEx, kOldUn, "old-logo", false, "old-logo", "频道A", 0, "LoadSkin recv["},
      {"NoSuchKey keeps the old update package", branding("频道A"), kNewEx, kNewUn,
       only(fault(kUpdatePackagePath, "no_such_key", true)), true, kOldEx, kNewUn, "un-logo", true,
       "un-logo", "频道A", 2, "recv error[<?xml"},
      {"a failed package download is logged and keeps the old package", branding("频道A"), kNewEx,
       kNewUn, only(fault(kUpdatePackagePath, "drop_after", 0)), true, kOldEx, kNewUn, "un-logo",
       true, "un-logo", "频道A", 2, "package download failed[https://"},
      {"a clear-text package address is logged as refused", clear_text, kNewEx, kNewUn, none, true,
       kOldEx, kNewUn, "un-logo", true, "un-logo", "频道A", 1,
       "package download failed[http://127.0.0.1:1/skinex.zip]: error:1:"},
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
      {"an HTTP error keeps the old package and the logo", fresh, "", kNewUn, only(busy), true,
       kOldEx, kOldUn, "old-logo", false, "old-logo", "频道A", 1, "package refused: HTTP 503"},
      {"a package that differs from its announced MD5 keeps the old one", wrong_md5, "", kNewUn,
       none, true, kOldEx, kOldUn, "old-logo", false, "old-logo", "频道A", 1,
       "package refused: MD5"},
      {"an empty shortcutName takes the display name", md5_match_named(""), kNewEx, kNewUn, none,
       true, kOldEx, kOldUn, "old-logo", false, "old-logo", kDisplayNameUtf8, 0, "LoadSkin recv["},
      {"a name the desktop refuses gives way to the display name", md5_match_named(too_long),
       kNewEx, kNewUn, none, true, kOldEx, kOldUn, "old-logo", false, "old-logo", kDisplayNameUtf8,
       0, "not created, using the display name"},
      {"a name that is no file name gives way to the display name",
       md5_match_named("../../../escape"), kNewEx, kNewUn, none, true, kOldEx, kOldUn, "old-logo",
       false, "old-logo", kDisplayNameUtf8, 0, "shortcut name refused[../../../escape]"},
      {"a network failure keeps everything", branding("频道A"), kNewEx, kNewUn,
       only(fault(kConfPath, "drop_after", 0)), true, kOldEx, kOldUn, "old-logo", false, "old-logo",
       kDisplayNameUtf8, 0, "LoadSkin recv["},
      {"an answer larger than any real one ends its transfer", branding("频道A"), kNewEx, kNewUn,
       only(fault(kConfPath, "body", huge.toStyledString())), true, kOldEx, kOldUn, "old-logo",
       false, "old-logo", kDisplayNameUtf8, 0, "LoadSkin recv["},
      {"a member of the wrong type changes nothing", branding("频道A"), kNewEx, kNewUn,
       only(fault(kConfPath, "body",
                  R"({"success":true,"retData":{"updateBagPath":{"a":1},"shortcutName":"X"}})")),
       false, kOldEx, kOldUn, "old-logo", false, "old-logo", kDisplayNameUtf8, 0, "LoadSkin recv["},
  };
}

TEST_F(SkinManagerTest, BrandingTable) {
  for (const BrandingCase& c : branding_cases()) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so the traces of the previous row are removed first.
    // WriteEarlierRun then puts the old state back, and its writes create the missing folders
    // again.
    for (const fs::path& dir :
         {install_.path() / "res", install_.path() / "config", install_.path() / "channel_packages",
          public_desktop_, user_desktop_}) {
      fs::remove_all(dir);
    }
    fs::remove_all(service_.Root() / "channel_packages");
    WriteEarlierRun();
    // A link with the new name on the user's own desktop. The run must remove it, so that the
    // shortcut is found only on the public desktop.
    desktops_.Write("user/" + c.link + ".lnk", "the user's own copy");
    if (!c.answer.isNull()) {
      ASSERT_TRUE(service_.SetChannelPackage(kChannel, c.answer, c.skinex, c.skinun));
    }
    service_.SetFaults(c.faults);
    // The service goes on recording over the whole table. Without this the request counts below
    // would include earlier rows.
    service_.ClearRequests();
    // Many rows look for the same text, such as "LoadSkin recv[". Remembering the length keeps a
    // line from an earlier row from satisfying this one.
    const size_t log_start = Log().size();

    EXPECT_EQ(Brand(), c.loaded);

    EXPECT_EQ(Installed("res/skinex.zip"), c.skinex_after);
    EXPECT_EQ(Installed("res/skinun.zip"), c.skinun_after);
    EXPECT_EQ(Installed("res/logo.ico"), c.logo_after);
    const std::string recorded = RecordedLogo();
    if (c.new_copy) {
      // Nine characters are five for the random part and four for ".ico".
      EXPECT_EQ(recorded.size(), 9u) << recorded;
      EXPECT_TRUE(recorded.ends_with(".ico")) << recorded;
      EXPECT_NE(recorded, kOldCopy);
    } else {
      EXPECT_EQ(recorded, kOldCopy);
    }
    EXPECT_EQ(Installed("res/" + recorded), c.copy_after);
    // Once a fresh copy is recorded, the one it replaces must be gone, or copies would pile up in
    // res.
    if (recorded != kOldCopy) {
      EXPECT_FALSE(fs::exists(install_.path() / "res" / kOldCopy));
    }

    const std::vector<Json::Value> requests = service_.RequestsTo(kConfPath);
    // Stops here on a wrong count, because the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["query"].asString(), std::string("packageName=") + kChannel);
    EXPECT_EQ(requests[0]["headers"]["version"].asString(), "1141") << requests[0];
    EXPECT_EQ(service_.RequestsTo(kUpdatePackagePath).size() +
                  service_.RequestsTo(kInstallPackagePath).size(),
              static_cast<size_t>(c.package_requests));

    const fs::path link = public_desktop_ / (c.link + ".lnk");
    const std::string info = kx_test::LnkInfo(link);
    EXPECT_EQ(kx_test::LnkField(info, "Local path"), oh::wide_to_utf8(host::exe_path())) << info;
    EXPECT_EQ(kx_test::LnkField(info, "Description"), c.link) << info;
    // Without a logo file the link must carry no icon location at all, instead of one that points
    // to a deleted file.
    const std::string icon =
        c.copy_after.empty() ? std::string() : (install_.path() / "res" / recorded).string();
    EXPECT_EQ(kx_test::LnkField(info, "Icon location"), icon) << info;
    if (c.link != kOldName) {
      EXPECT_FALSE(fs::exists(public_desktop_ / (std::string(kOldName) + ".lnk")));
    }
    // The user's copy written above has the same name as the new link and must be gone in every
    // row.
    EXPECT_FALSE(fs::exists(user_desktop_ / (c.link + ".lnk")));
    EXPECT_EQ(RecordedShortcut(), c.link);
    const std::string log = Log().substr(log_start);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

// Packages come only from the host their server's certificate names, as API answers do: from a
// server with a certificate of a trusted CA for another host nothing is taken.
TEST_F(SkinManagerTest, PackagesFromAServerOfAnotherHostNameAreRefused) {
  kx_test::UpdateService misnamed(kx_test::UpdateService::Scheme::kHttpsOtherName);
  ASSERT_TRUE(misnamed.Running());
  // Makes the certificate's issuer trusted, so that the host name is the only thing left to object
  // to.
  ASSERT_TRUE(kx_test::TrustServiceBesideProgram(misnamed));
  fs::create_directories(misnamed.Root());
  // The packages really exist and their announced digests are right, so neither a missing file nor
  // a wrong MD5 can explain a refusal. Each temporary stream closes at the end of its statement,
  // which completes the file before it could be served.
  std::ofstream(misnamed.Root() / "skinex.zip", std::ios::binary) << kNewEx;
  std::ofstream(misnamed.Root() / "skinun.zip", std::ios::binary) << kNewUn;
  Json::Value answer = branding("频道A");
  answer["updateBagPath"] = misnamed.BaseUrl() + "skinex.zip";
  answer["updateBagMd5"] = kx_test::Md5Upper(kNewEx);
  answer["installUninstallBagPath"] = misnamed.BaseUrl() + "skinun.zip";
  answer["installUninstallBagMd5"] = kx_test::Md5Upper(kNewUn);
  ASSERT_TRUE(service_.SetChannelPackage(kChannel, answer));
  WriteEarlierRun();

  Brand();
  EXPECT_EQ(Installed("res/skinex.zip"), kOldEx);
  EXPECT_EQ(Installed("res/skinun.zip"), kOldUn);
  EXPECT_EQ(Installed("res/logo.ico"), "old-logo");
  // No request was recorded: the connection ended at the certificate check, before any HTTP was
  // sent.
  EXPECT_TRUE(misnamed.Requests().empty());
  // The branding answer itself was asked for in the normal way, so the run did get as far as the
  // service.
  EXPECT_EQ(service_.RequestsTo(kConfPath).size(), 1u);
}

// The refusals are written under the name of ParseData, whatever helper reads the answer.
TEST_F(SkinManagerTest, RefusedAnswersAreLoggedByParseData) {
  SkinManager skin(install_.wpath());
  skin.Init(settings(), kDisplayName);
  // Calls ParseData directly, without the service, so the log holds the refusals of just these two
  // answers.
  for (const char* body : {"<html>busy</html>", R"({"success":false})"}) {
    EXPECT_FALSE(skin.ParseData(body)) << body;
  }
  const std::string log = Log();
  for (const char* message : {"parse data failed", "ret failed"}) {
    // The pattern wants level, file, function and line number in this order, then the message up
    // to the line's end. [^\n]* keeps the match within one log line, so parts of different lines
    // cannot add up to a hit.
    const std::regex line(std::string(R"(\[ERROR\]\[[^\n]*\[skin_manager\.cpp\])") +
                          R"(\[SkinManager::ParseData\]\[[0-9]+\] )" + message + "\r\n");
    EXPECT_TRUE(std::regex_search(log, line)) << message << "\n" << log;
  }
}

TEST_F(SkinManagerTest, NamesFromOutsideNeverLeaveTheirFolders) {
  WriteEarlierRun();
  // A recorded logo and a recorded shortcut that point out of their folders.
  install_.Write("config/config.ini", "[skin]\r\nlogo=../victim.ico\r\n");
  install_.Write("victim.ico", "not a logo");
  install_.Write("resources/channelconfig.cfg", "[shortcut]\r\nname=../victim\r\n");
  // This is where "../victim.lnk" leads from the public desktop. The file exists, so a cleanup
  // that followed the recorded name would visibly delete it.
  const fs::path outside_link = public_desktop_.parent_path() / "victim.lnk";
  desktops_.Write("victim.lnk", "someone else's link");
  kx_test::TempDir local;
  const fs::path local_package = local.Write("skin.zip", kNewEx);
  Json::Value data;
  data["shortcutName"] = "../evil";
  data["updateBagPath"] = "file://" + local_package.string();
  // A package that is no zip makes the run delete the logo files. That is the moment when the
  // recorded "../victim.ico" would be followed out of res.
  data["installUninstallBagPath"] = Serve("not_a_zip.bin", kNotZip);
  Json::Value answer;
  answer["success"] = true;
  answer["retData"] = data;
  Json::Value faults(Json::arrayValue);
  // The whole answer is set as a fixed body, so the addresses and the name reach SkinManager
  // exactly as written here.
  faults.append(fault(kConfPath, "body", answer.toStyledString()));
  service_.SetFaults(faults);

  EXPECT_TRUE(Brand());

  EXPECT_EQ(Installed("res/skinex.zip"), kOldEx) << "a local file is no package address";
  EXPECT_EQ(Installed("res/skinun.zip"), kNotZip);
  EXPECT_EQ(Installed("res/logo.ico"), "");
  EXPECT_EQ(Installed("victim.ico"), "not a logo");
  // The copy survives because the record no longer names it: cleanup goes by the record and does
  // not search the folder.
  EXPECT_EQ(Installed(std::string("res/") + kOldCopy), "old-logo") << "not the recorded logo";
  EXPECT_FALSE(fs::exists(public_desktop_.parent_path() / "evil.lnk"));
  EXPECT_TRUE(fs::exists(outside_link));
  // The refused "../evil" gives way to the display name, so there is still a shortcut and a record
  // that fits it.
  EXPECT_TRUE(fs::exists(public_desktop_ / (std::string(kDisplayNameUtf8) + ".lnk")));
  EXPECT_EQ(RecordedShortcut(), kDisplayNameUtf8);
  const std::string log = Log();
  EXPECT_NE(log.find("refused package address[file://"), std::string::npos) << log;
}

// Neither the channel's name nor the display name can be a link here: the old link stays.
TEST_F(SkinManagerTest, OldShortcutStaysWhenNoNewOneCanBeMade) {
  WriteEarlierRun();
  std::string too_long;
  for (int i = 0; i < 300; ++i) too_long += "长";
  Json::Value faults(Json::arrayValue);
  // Dropping the connection leaves no channel name, so the overlong display name is the only one
  // to try.
  faults.append(fault(kConfPath, "drop_after", 0));
  service_.SetFaults(faults);
  SkinManager skin(install_.wpath());
  skin.Init(settings(), oh::utf8_to_wide(too_long));
  skin.LoadSkin();
  EXPECT_FALSE(skin.UpdateShortcut());
  // The old link and its record must stay together: the old one may go only after a new one has
  // been made.
  EXPECT_EQ(desktops_.Read(std::string("public/") + kOldName + ".lnk"), "an old link");
  EXPECT_EQ(RecordedShortcut(), kOldName);
}

// The record is the window's title too: without a public desktop it still follows the channel.
TEST_F(SkinManagerTest, WithoutAPublicDesktopTheChannelsNameIsRecorded) {
  fs::remove_all(public_desktop_);
  // Empties the record first, so that the name read at the end can only come from this run.
  install_.Write("resources/channelconfig.cfg", "");
  ASSERT_TRUE(service_.SetChannelPackage(kChannel, branding("频道A")));
  SkinManager skin(install_.wpath());
  skin.Init(settings(), kDisplayName);
  EXPECT_TRUE(skin.LoadSkin());
  // False because no link could be made, yet the record is written all the same. The result speaks
  // for the shortcut and not for the record.
  EXPECT_FALSE(skin.UpdateShortcut());
  EXPECT_FALSE(fs::exists(public_desktop_));
  EXPECT_EQ(RecordedShortcut(), "频道A");
}

TEST_F(SkinManagerTest, ShortcutsStayWithoutSettingsOrForProductTypeOne) {
  WriteEarlierRun();
  SkinManager unready(install_.wpath());
  // Removed after the earlier run was written, so the check below shows that LoadSkin without
  // settings does not even create the folder.
  fs::remove_all(install_.path() / "res");
  unready.Init("{not json", kDisplayName);
  EXPECT_FALSE(unready.LoadSkin());
  EXPECT_FALSE(unready.UpdateShortcut());
  EXPECT_TRUE(service_.RequestsTo(kConfPath).empty());
  EXPECT_FALSE(fs::exists(install_.path() / "res"));

  Json::Value root;
  root["product_type"] = "1";
  SkinManager net_bar(install_.wpath());
  net_bar.Init(root.toStyledString(), kDisplayName);
  // For product type 1, leaving the shortcuts alone counts as success. Without settings the same
  // call fails, although the desktop looks the same after both.
  EXPECT_TRUE(net_bar.UpdateShortcut());

  EXPECT_EQ(desktops_.Read(std::string("public/") + kOldName + ".lnk"), "an old link");
  EXPECT_FALSE(fs::exists(public_desktop_ / (std::string(kDisplayNameUtf8) + ".lnk")));
  EXPECT_EQ(RecordedShortcut(), kOldName);
}

// Shortcut and package names from the channel service: on Windows, a device name opens the device
// and a trailing dot or blank lands under another name.
TEST(IsPlainFileName, OnlyNamesWindowsHoldsAsGiven) {
  // COM10 is plain because the reserved device names end at 9. An extension does not help, so
  // nul.txt is refused, and neither does the case of the letters, as aux and Lpt9 show.
  const struct {
    const wchar_t* name;
    bool plain;
  } cases[] = {{L"游戏助手", true}, {L"skin.zip", true}, {L"COM10", true}, {L"CON", false},
               {L"aux", false},     {L"nul.txt", false}, {L"Lpt9", false}, {L"name.", false},
               {L"name ", false},   {L"a/b", false},     {L"a\\b", false}, {L"..", false},
               {L".", false},       {L"", false},        {L"a?b", false},  {L"a\tb", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(kx_common::skin::is_plain_file_name(c.name), c.plain)
        << kx_common::other_helper::wide_to_utf8(c.name);
  }
}

TEST(IsFileMd5Match, DigestsCompareWithoutCase) {
  kx_test::TempDir dir;
  const std::wstring file = dir.Write("abc.zip", "abc").wstring();
  const std::wstring missing = (dir.path() / "missing.zip").wstring();
  // path is a reference, so the two strings above must outlive the table. The digest in the first
  // missing-file row is the MD5 of empty input: a file that cannot be read must not pass for an
  // empty one.
  const struct {
    const std::wstring& path;
    const char* md5;
    bool match;
  } cases[] = {
      {file, "900150983cd24fb0d6963f7d28e17f72", true},
      {file, "900150983CD24FB0D6963F7D28E17F72", true},
      {file, "900150983cd24fb0d6963f7d28e17f73", false},
      {file, "", false},
      {missing, "d41d8cd98f00b204e9800998ecf8427e", false},
      {missing, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SkinManager::IsFileMd5Match(c.path, c.md5), c.match) << c.md5;
  }
}

// Every entry below the destination, as relative names.
std::vector<std::string> tree(const fs::path& folder) {
  // Folders are listed as well as files, so an empty folder left behind is noticed too. The
  // iterator gives no fixed order, hence the sort before comparing with a written list.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExtractZipEntries, MatchingEntriesStayInsideTheDestination) {
  kx_test::TempDir dir;
  const fs::path archive = dir.path() / "skin.zip";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  {
    kx_test::ZipWriter zip(archive.string());
    zip.Add("logo.ico", "logo");
    zip.Add("icons/logo.ico", "nested");
    zip.Add("readme.txt", "not asked for");
    // Matching is by exact case, so this entry is not extracted and cannot overwrite logo.ico on a
    // file system that ignores case.
    zip.Add("Logo.ICO", "other case");
    zip.Add("../logo.ico", "parent");
    // "a/.." leads back to the destination and the second ".." leaves it, so looking only at how
    // the name begins would not catch this one.
    zip.Add("a/../../logo.ico", "parent again");
    zip.Add((outside / "logo.ico").string(), "absolute");
    // Refused on every system, including those where a backslash is an ordinary character in a
    // file name.
    zip.Add("C:\\logo.ico", "drive");
    // The name contains the wanted text, so it matches. It must still not be created, or a later
    // write or read through it would end up outside the destination.
    zip.AddSymlink("link_logo.ico", "/etc/passwd");
    ASSERT_TRUE(zip.Close());
  }
  const fs::path destination = dir.path() / "res";
  dir.Write("res/logo.ico", "old");
  // Replacing goes through a new file: another name of the old one keeps the old bytes.
  fs::create_hard_link(destination / "logo.ico", dir.path() / "old_logo.ico");

  // Entries that point elsewhere are passed over and do not turn the result into a failure.
  EXPECT_TRUE(oh::extract_zip_entries(archive.wstring(), L"logo.ico", destination.wstring()));

  EXPECT_EQ(tree(destination), (std::vector<std::string>{"icons", "icons/logo.ico", "logo.ico"}));
  EXPECT_EQ(dir.Read("res/logo.ico"), "logo");
  EXPECT_EQ(dir.Read("res/icons/logo.ico"), "nested");
  EXPECT_EQ(dir.Read("old_logo.ico"), "old");
  EXPECT_TRUE(tree(outside).empty());
  // Lists the parent folder as well, which shows that nothing landed beside the destination and
  // that no temporary file was left.
  EXPECT_EQ(tree(dir.path()),
            (std::vector<std::string>{"old_logo.ico", "outside", "res", "res/icons",
                                      "res/icons/logo.ico", "res/logo.ico", "skin.zip"}));
}

// A skin package is small: an entry that claims or expands to more than that fails the whole
// extraction by result, with nothing written and nothing held whole in memory.
TEST(ExtractZipEntries, ResultSaysWhetherEveryMatchingEntryIsInPlace) {
  kx_test::TempDir dir;
  const std::string readme = zip_bytes({{"readme.txt", "text"}});
  const std::string mib_of_zeros(1 << 20, '\0');
  // Only the declared size is large here, with no data behind it. The claim alone must be enough
  // to fail.
  const std::string absurd = kx_test::raw_zip({{.name = "logo.png", .declared = 1ull << 62}});
  // 2 GiB in about 2 MB.
  const std::string bomb =
      kx_test::raw_zip({{.name = "logo.png", .chunk = mib_of_zeros, .repeat = 2048}});
  // The opposite case: 1024 bytes are declared but 2048 blocks of 1 MiB follow. The limit must
  // also hold for the bytes that really come out.
  const std::string lying = kx_test::raw_zip(
      {{.name = "logo.png", .chunk = mib_of_zeros, .repeat = 2048, .declared = 1024}});
  // The good logo comes first, so it has already been unpacked when the second entry fails. It
  // must still not appear in the destination.
  const std::string logo_and_bomb =
      kx_test::raw_zip({{.name = "logo.png", .chunk = "logo"},
                        {.name = "icons/logo.png", .chunk = mib_of_zeros, .repeat = 2048}});
  const struct {
    const char* name;
    const std::string* bytes;  // null: no archive
    const wchar_t* name_part;
    // True means that no matching entry failed. An archive with no match therefore succeeds with
    // an empty destination, and an empty name_part matches every entry.
    bool done;
    std::vector<std::string> extracted;
  } cases[] = {
      {"no_match.zip", &readme, L"logo.png", true, {}},
      {"every_entry.zip", &readme, L"", true, {"readme.txt"}},
      {"not_a_zip.zip", &kNotZip, L"", false, {}},
      {"missing.zip", nullptr, L"", false, {}},
      {"absurd_size.zip", &absurd, L"logo.png", false, {}},
      {"bomb.zip", &bomb, L"logo.png", false, {}},
      {"lying_size.zip", &lying, L"logo.png", false, {}},
      // Only the matching entries count: a bomb elsewhere in the package is never touched.
      {"bomb_not_asked_for.zip", &bomb, L"logo.ico", true, {}},
      // All or nothing: the good logo beside the bomb is not installed either.
      {"logo_and_bomb.zip", &logo_and_bomb, L"logo.png", false, {}},
  };
  for (const auto& c : cases) {
    if (c.bytes != nullptr) dir.Write(c.name, *c.bytes);
    // Each case gets its own destination, so files extracted by one case cannot show up in the
    // list of another.
    const fs::path destination = dir.path() / (std::string(c.name) + ".out");
    EXPECT_EQ(oh::extract_zip_entries((dir.path() / c.name).wstring(), c.name_part,
                                      destination.wstring()),
              c.done)
        << c.name;
    // The destination is made for an archive that exists.
    ASSERT_EQ(fs::is_directory(destination), c.bytes != nullptr) << c.name;
    // Without an archive there is no destination, and tree would throw on a folder that does not
    // exist.
    if (c.bytes != nullptr) {
      EXPECT_EQ(tree(destination), c.extracted) << c.name;
    }
  }
}

}  // namespace
