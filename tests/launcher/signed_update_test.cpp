// Signed update lists, end to end: the built launcher that carries the build's two update keys
// (launcher_keyed.exe) in a temporary installation, pointed at the local update service over
// HTTPS. A list it cannot trust is refused with its reason in the log, nothing of the release is
// fetched or installed, and the installed client starts.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kx_common/other/other.h"
#include "signing.h"
#include "support/md5.h"
#include "support/test_install.h"
#include "support/update_service.h"
#include "support/wait.h"
#include "support/x_desktop.h"

namespace {

namespace fs = std::filesystem;
namespace oh = kx_common::other_helper;
using kx_test::TestInstall;
using kx_test::UpdateService;
using kx_test::WaitUntil;

constexpr char kChannel[] = "TavrinOwe";
constexpr char kBlockStart[] = "<!--KX-LIST-SIGNATURE";
const fs::path kKeys = KX_LOCAL_UPDATE_KEYS;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The id the launcher logs for a key of the build: its first 8 bytes in hexadecimal.
std::string KeyId(const char* key) {
  return ReadFile(kKeys / key / "public_key.hex").substr(0, 16);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class SignedUpdate : public ::testing::Test {
 public:
  explicit SignedUpdate(const std::string& launcher = "launcher_keyed.exe")
      : install_("", &service_, launcher) {}

  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    install_.Write("client_lifetime_ms", "2000");
    install_.Write("resources/channelconfig.cfg", "[channel]\r\nfrom=TavrinOwe\r\n");
    release_.Write("data/readme.txt", "release notes 1141\n");
    install_.Write("data/readme.txt", "release notes 1141\n");
  }

  static fs::path Key(const char* name) { return kKeys / name / "private_key.pem"; }

  bool Publish(int version, const fs::path& key, int is_update = 1) const {
    return service_.Publish({.files = release_.path(),
                             .version = version,
                             .channel = kChannel,
                             .is_update = is_update,
                             .content = "新版本说明",
                             .sign_key = key});
  }

  // Release 1142: a changed file, a new one and, when named, the next launcher (a large file:
  // only the tests of the whole story carry it).
  void PublishNext(const fs::path& key, const std::string& next_launcher = std::string()) {
    release_.Write("data/readme.txt", "release notes 1142\n");
    release_.Write("data/new_feature.dat", std::string(5000, 'x'));
    if (!next_launcher.empty()) {
      fs::copy_file(fs::path(KX_BIN_DIR) / next_launcher, release_.path() / "launcher.exe",
                    fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(Publish(1142, key));
  }

  fs::path Released(int version, const std::string& relative) const {
    return service_.Root() / "releases" / std::to_string(version) / relative;
  }
  std::string List(int version) const { return ReadFile(Released(version, "list.xml")); }
  void SetList(int version, const std::string& text) const {
    WriteFile(Released(version, "list.xml"), text);
  }
  // The list without its signature block, signed again with the key.
  static std::string Resigned(const std::string& list, const fs::path& key) {
    publish::ListSigner signer;
    std::string error;
    EXPECT_TRUE(signer.Load(key, error)) << error;
    return signer.Sign(list.substr(0, list.find(kBlockStart)));
  }

  // A launcher start that ends with the installed client, none of release 1142 in place.
  void ExpectRefused(const std::string& reason) {
    EXPECT_EQ(install_.RunLauncher(), 0);
    ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; })) << install_.Log();
    EXPECT_NE(install_.Log().find(reason), std::string::npos) << reason << "\n" << install_.Log();
    EXPECT_EQ(install_.Read("data/readme.txt"), "release notes 1141\n");
    EXPECT_FALSE(fs::exists(install_.Path("data/new_feature.dat")));
    EXPECT_TRUE(ClientStartedAt(1141));
  }
  // No file of the release was asked for.
  void ExpectNothingFetched() const {
    for (const Json::Value& request : service_.Requests()) {
      const std::string path = request["path"].asString();
      EXPECT_FALSE(path.starts_with("/releases/") && !path.ends_with("/list.xml")) << path;
    }
  }

  bool ClientStartedAt(int version) const {
    for (const std::vector<std::string>& argv : install_.ClientStarts()) {
      for (const std::string& arg : argv) {
        if (arg == "--version=" + std::to_string(version)) return true;
      }
    }
    return false;
  }
  // Every file of the release is in place, and the fresh launcher (of this protocol version)
  // started the client, its client_starts-th start in this installation.
  void ExpectInstalled(int launcher_version, size_t client_starts = 1) {
    ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == client_starts; }, 60000))
        << install_.Log();
    const std::vector<std::string> last = install_.ClientStarts().back();
    EXPECT_NE(std::find(last.begin(), last.end(), "--version=" + std::to_string(launcher_version)),
              last.end());
    for (const auto& entry : fs::recursive_directory_iterator(release_.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), release_.path()).string();
      EXPECT_TRUE(ReadFile(install_.Path(relative)) == ReadFile(entry.path())) << relative;
    }
  }

  // Publishes release 1142 signed, but naming a SHA-256 for the file at `served` (a path of the
  // release) that is not its own; runs the launcher and expects the update to fail after that
  // file was fetched, the installed client starting.
  void ExpectSha256Refused(const std::string& served) {
    PublishNext(Key("first"));
    const std::string bytes = ReadFile(Released(1142, served));
    SetList(1142, Resigned(Replaced(List(1142), oh::sha256_hex(bytes), oh::sha256_hex("other")),
                           Key("first")));
    EXPECT_EQ(install_.RunLauncher(), 0);
    ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; }, 60000))
        << install_.Log();
    EXPECT_NE(install_.Log().find("download file refused: its SHA-256 differs from the list's"),
              std::string::npos)
        << install_.Log();
    EXPECT_NE(install_.Log().find("update failed; starting the installed client"),
              std::string::npos);
    EXPECT_FALSE(service_.RequestsTo("/releases/1142/" + served).empty());
    EXPECT_FALSE(fs::exists(install_.Path("data/new_feature.dat")));
    EXPECT_TRUE(ClientStartedAt(1141));
  }

  UpdateService service_;
  TestInstall install_;
  kx_test::TempDir release_;
  kx_test::TempDir other_key_;  // a key pair the launcher does not carry
};

TEST_F(SignedUpdate, SignedReleaseInstallsWithoutAWindow) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  PublishNext(Key("first"), "launcher_keyed_next.exe");
  EXPECT_EQ(install_.RunLauncher(), 0);
  ExpectInstalled(1142);
  // The launcher, its updater copy and the new launcher each verified the list.
  const std::string verified = "update list verified: release 1142 signed by key " + KeyId("first");
  const std::string log = install_.Log();
  size_t count = 0;
  for (size_t at = log.find(verified); at != std::string::npos; at = log.find(verified, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u) << log;
  EXPECT_EQ(log.find("update lists are not verified"), std::string::npos);
}

TEST_F(SignedUpdate, SignedReleaseInstallsThroughTheWindow) {
  kx_test::XDesktop desktop({});
  ASSERT_TRUE(desktop.Running());
  PublishNext(Key("first"), "launcher_keyed_next.exe");
  EXPECT_EQ(install_.RunLauncher(), 0);
  EXPECT_FALSE(desktop.FindWindow("TV_HELPER_WND").empty()) << install_.Log();
  ExpectInstalled(1142);
}

// Rotation: a list signed with the second key the launcher carries installs as well.
TEST_F(SignedUpdate, ListOfTheSecondKeyInstalls) {
  PublishNext(Key("second"));
  EXPECT_EQ(install_.RunLauncher(), 0);
  ExpectInstalled(1141);
  EXPECT_NE(
      install_.Log().find("update list verified: release 1142 signed by key " + KeyId("second")),
      std::string::npos);
}

struct Refusal {
  const char* name;
  // Publishes what the launcher finds on the service.
  std::function<void(SignedUpdate&)> publish;
  // The reason in the log.
  std::function<std::string(const SignedUpdate&)> reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

std::string NotVerifiedByFirst(const SignedUpdate&) {
  return "update list refused: its signature does not verify with key " + KeyId("first");
}

class RefusedList : public SignedUpdate, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedList, NothingIsFetchedAndTheClientStarts) {
  GetParam().publish(*this);
  ExpectRefused(GetParam().reason(*this));
  ExpectNothingFetched();
  EXPECT_EQ(install_.Log().find("[__update__]"), std::string::npos);
}

const Refusal kRefusals[] = {
    {"UrlChangedAfterSigning",
     [](SignedUpdate& t) {
       t.PublishNext(SignedUpdate::Key("first"));
       t.SetList(1142, Replaced(t.List(1142), "files/data/readme.txt", "files/data/readme.txT"));
     },
     NotVerifiedByFirst},
    // Another file served in place of one, the list naming its MD5 and SHA-256.
    {"FileAndItsDigestsChangedAfterSigning",
     [](SignedUpdate& t) {
       t.PublishNext(SignedUpdate::Key("first"));
       const std::string evil = "evil notes\n";
       WriteFile(t.Released(1142, "files/data/readme.txt"), evil);
       std::string list = t.List(1142);
       const std::string good = "release notes 1142\n";
       list = Replaced(list, kx_test::Md5Upper(good), kx_test::Md5Upper(evil));
       list = Replaced(list, oh::sha256_hex(good), oh::sha256_hex(evil));
       list = Replaced(list, "<L>19</L>", "<L>11</L>");
       t.SetList(1142, list);
     },
     NotVerifiedByFirst},
    {"EntryAddedAfterSigning",
     [](SignedUpdate& t) {
       t.PublishNext(SignedUpdate::Key("first"));
       const std::string evil = "#!/bin/sh\n";
       WriteFile(t.Released(1142, "files/evil.exe"), evil);
       t.SetList(1142, Replaced(t.List(1142), "</Product>",
                                "<File><N>evil.exe</N><M>" + kx_test::Md5Upper(evil) + "</M><URL>" +
                                    t.service_.BaseUrl() + "releases/1142/files/evil.exe</URL><L>" +
                                    std::to_string(evil.size()) + "</L><SHA256>" +
                                    oh::sha256_hex(evil) + "</SHA256></File></Product>"));
     },
     NotVerifiedByFirst},
    // The block of the genuine list of release 1141 under the list of release 1142.
    {"SignatureOfAnotherList",
     [](SignedUpdate& t) {
       ASSERT_TRUE(t.Publish(1141, SignedUpdate::Key("first"), 0));
       const std::string old_list = t.List(1141);
       t.PublishNext(SignedUpdate::Key("first"));
       const std::string list = t.List(1142);
       t.SetList(1142, list.substr(0, list.find(kBlockStart)) +
                           old_list.substr(old_list.find(kBlockStart)));
     },
     NotVerifiedByFirst},
    {"SignedByAnotherKey",
     [](SignedUpdate& t) {
       std::string public_hex;
       std::string error;
       ASSERT_TRUE(publish::make_key_pair(t.other_key_.path(), public_hex, error)) << error;
       t.PublishNext(t.other_key_.path() / "private_key.pem");
     },
     [](const SignedUpdate& t) {
       return "update list refused: it is signed by key " +
              ReadFile(t.other_key_.path() / "public_key.hex").substr(0, 16) +
              ", which this launcher does not carry";
     }},
    {"Unsigned", [](SignedUpdate& t) { t.PublishNext(fs::path()); },
     [](const SignedUpdate&) { return std::string("update list refused: it is not signed"); }},
    // The genuine list of release 1140 announced as the newest: a way back to old files.
    {"ReplayOfAnOlderRelease",
     [](SignedUpdate& t) {
       t.release_.Write("data/readme.txt", "release notes 1140\n");
       ASSERT_TRUE(t.Publish(1140, SignedUpdate::Key("first")));
       t.PublishNext(SignedUpdate::Key("first"));
       Json::Value current;
       current["version"] = 1142;
       current["isUpdate"] = 1;
       current["metaXml"] = t.service_.BaseUrl() + "releases/1140/list.xml";
       ASSERT_TRUE(t.service_.SetCurrent(kChannel, current));
     },
     [](const SignedUpdate&) {
       return std::string("update list refused: release 1140 is older than this launcher's 1141");
     }},
};

INSTANTIATE_TEST_SUITE_P(Signed, RefusedList, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

// A signed list naming the right MD5 of a file but another SHA-256: the file is fetched, also
// when a copy with that MD5 waits in the staging folder, and never installed.
TEST_F(SignedUpdate, FileWhoseSha256DiffersIsNotInstalled) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  install_.Write("update/data/readme.txt", "release notes 1142\n");
  ExpectSha256Refused("files/data/readme.txt");
  EXPECT_EQ(install_.Read("data/readme.txt"), "release notes 1141\n");
}

// Packages are bound likewise: a fresh installation gets the product as one package.
TEST_F(SignedUpdate, PackageWhoseSha256DiffersIsNotInstalled) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  fs::remove(install_.Path("data/readme.txt"));
  ExpectSha256Refused("product.zip");
  EXPECT_FALSE(fs::exists(install_.Path("data/readme.txt")));
}

// A launcher built without keys reads signed lists as launchers in the field do, and says once
// per start that it does not verify them.
class UnkeyedLauncher : public SignedUpdate {
 public:
  UnkeyedLauncher() : SignedUpdate("launcher.exe") {}
};

TEST_F(UnkeyedLauncher, ReadsSignedListsAndWarnsOncePerStart) {
  ASSERT_TRUE(Publish(1141, Key("first"), 0));
  EXPECT_EQ(install_.RunLauncher(), 0);
  ASSERT_TRUE(WaitUntil([&] { return install_.ClientStarts().size() == 1; })) << install_.Log();
  const std::string log = install_.Log();
  const size_t warning = log.find("update lists are not verified");
  ASSERT_NE(warning, std::string::npos) << log;
  EXPECT_EQ(log.find("update lists are not verified", warning + 1), std::string::npos) << log;
  const size_t line = log.rfind('\n', warning) + 1;
  EXPECT_NE(log.substr(line, warning - line).find("WARN]"), std::string::npos) << log;

  PublishNext(Key("first"));
  EXPECT_EQ(install_.RunLauncher(), 0);
  ExpectInstalled(1141, 2);
}

}  // namespace
