// The Windows launcher.exe under Wine, end to end: a temporary installation of the Windows build's
// programs, pointed at the local update service over HTTPS by name (Schannel matches names only),
// run in a Wine prefix of its own.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/lnk_info.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_service.h"
#include "support/wait.h"
#include "support/zip_writer.h"
#include "wine/wine_paths.h"

namespace {

namespace fs = std::filesystem;
using kx_test::UpdateService;
using kx_test::WaitUntil;

// Runs the real launcher in a temporary installation and judges it by what it leaves behind:
// client starts in client_argv.jsonl, logs in lg_log, files on disk and requests that reached the
// service. The fixture makes a Wine prefix, copies the programs and points them at a local update
// service. A test then publishes a release, calls Run and looks at the traces. Run waits only for
// the program it started, while the client, the updater copy and the file removal go on by
// themselves, so their effects are polled with WaitUntil.
constexpr char kChannel[] = "TavrinOwe";
const fs::path kWindowsBin = KX_WINDOWS_BIN_DIR;

using kx_test::windows_path;

std::string read(const fs::path& path) {
  return kx_test::read_bytes(path);
}

// Every test gets a prefix, an installation, a release folder and a service of its own, so a
// launcher replaced or a shortcut made in one test can't show up in another.
class WineLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kWindowsBin / "launcher.exe")) << "build the Windows program first";
    prefix_ = prefix_dir_.path() / "prefix";
    ASSERT_EQ(Prefix({"fresh"}), 0);
    // The installation gets copies, because an update replaces launcher.exe in place and the
    // build's own files have to stay as they are for later comparison.
    for (const char* program : {"launcher.exe", "TavrinAide.exe", "DoReduruz.exe"}) {
      fs::copy_file(kWindowsBin / program, install_ / program);
    }
    service_.UseHostName("localhost");
    ASSERT_TRUE(service_.Running());
    ASSERT_TRUE(service_.PointInstallation(install_));
    Write("client_lifetime_ms", "3000");
    // The channel has to be the same as kChannel, under which the tests publish their releases.
    Write("resources/channelconfig.cfg", "[channel]\r\nfrom=TavrinOwe\r\n");
    // Release and installation start with the same bytes, so at version 1141 this file has nothing
    // to update. Tests that want a visible change write the 1142 text into the release.
    release_.Write("data/readme.txt", "release notes 1141\n");
    Write("data/readme.txt", "release notes 1141\n");
  }

  // Runs before the members are destroyed, so Wine is stopped while the prefix folder still
  // exists.
  void TearDown() override { Prefix({"stop"}); }

  // The tool expects its command first and the prefix second, so the path is put between args[0]
  // and the rest: {"run", exe, "--x"} becomes tool, run, prefix, exe, --x. An empty list throws at
  // args.at(0).
  int Prefix(const std::vector<std::string>& args, int timeout_ms = 120000) const {
    std::vector<std::string> argv = {KX_WINE_PREFIX_TOOL, args.at(0), prefix_.string()};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    return kx_test::RunProgram(argv, timeout_ms);
  }

  // Runs a program of the installation under Wine and waits for it.
  int Run(const std::string& program, const std::vector<std::string>& args = {}) const {
    std::vector<std::string> argv = {"run", windows_path(install_ / program)};
    argv.insert(argv.end(), args.begin(), args.end());
    return Prefix(argv, 60000);
  }

  // Creates missing folders and replaces a file that already exists. The stream closes at the end
  // of the statement, so a program started next sees all the bytes.
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories((install_ / relative).parent_path());
    std::ofstream(install_ / relative, std::ios::binary) << bytes;
  }

  // One line of JSON stands for one start of the client. A line that doesn't parse is left out, so
  // a record caught half written isn't counted until a later poll reads it whole.
  std::vector<Json::Value> ClientStarts() const {
    std::vector<Json::Value> starts;
    std::istringstream lines(read(install_ / "client_argv.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      Json::Value argv;
      std::istringstream in(line);
      if (Json::parseFromStream(Json::CharReaderBuilder(), in, &argv, nullptr)) {
        starts.push_back(argv);
      }
    }
    return starts;
  }

  // Joins the files in directory order, which is unspecified, so tests may look for text but not
  // rely on the order between files. The lg_log folder must exist, or the iterator throws.
  std::string Log() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(install_ / "lg_log")) all += read(entry.path());
    return all;
  }

  kx_test::TempDir prefix_dir_;
  fs::path prefix_;
  kx_test::TempDir root_;
  // Initialized from root_, so root_ has to stay declared above it: members are built in the order
  // of their declaration.
  const fs::path install_ = root_.path();
  kx_test::TempDir release_;
  UpdateService service_;
};

TEST_F(WineLauncher, CurrentInstallationStartsTheClientWithItsCommandLine) {
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  EXPECT_EQ(Run("launcher.exe"), 0);
  // The launcher may exit before the client has written its record, so the count is polled and not
  // read once.
  ASSERT_TRUE(WaitUntil([&] { return ClientStarts().size() == 1; })) << Log();
  const Json::Value argv = ClientStarts()[0];
  // The size is asserted before the fixed indexes below are used: the program path and six options
  // make seven.
  ASSERT_EQ(argv.size(), 7u) << argv.toStyledString();
  // The client's own path, then the documented options in their order.
  EXPECT_EQ(argv[0].asString(), windows_path(install_ / "TavrinAide.exe"));
  // The value isn't known in advance, so only its form is checked: 32 lower-case hex digits. The
  // device id further down has upper-case ones.
  EXPECT_TRUE(std::regex_match(argv[1].asString(), std::regex("--flags=[0-9a-f]{32}")));
  EXPECT_EQ(argv[2].asString(), "--version=1141");
  // From the VERSIONINFO resource of launcher.exe, read with GetFileVersionInfoW.
  EXPECT_EQ(argv[3].asString(), "--versionRel=1.0.0.1141");
  EXPECT_TRUE(std::regex_match(argv[4].asString(), std::regex("--deviceID=[0-9A-F]{32}")));
  EXPECT_EQ(argv[5].asString(), "--skin=tvad");
  // Without a token the option is still passed, with an empty value, so the number of arguments
  // stays the same.
  EXPECT_EQ(argv[6].asString(), "--token=");
  EXPECT_FALSE(fs::exists(install_ / "__update__.exe"));
  EXPECT_EQ(service_.RequestsTo("/rk-version/version/upgrade").size(), 1u);
}

TEST_F(WineLauncher, TokenStartHandsTheTokenToTheClientOnce) {
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  // The blank and the quote make the token hard to carry: it must survive the command line of the
  // launcher and then the one the launcher builds for the client.
  EXPECT_EQ(Run("launcher.exe", {"--token=a b\"c"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return ClientStarts().size() == 1; })) << Log();
  EXPECT_EQ(ClientStarts()[0][6].asString(), "--token=a b\"c");
  // The log never shows it.
  EXPECT_EQ(Log().find("a b\"c"), std::string::npos);
}

TEST_F(WineLauncher, PublishedUpdateIsInstalledHeadlessAndTheNewLauncherStartsTheClient) {
  // The release carries a different program under the name launcher.exe. It reports version 1142,
  // which is how a client started by the new launcher is told from one started by the old.
  fs::copy_file(kWindowsBin / "launcher_next.exe", release_.path() / "launcher.exe");
  release_.Write("data/readme.txt", "release notes 1142\n");
  // A Chinese file name, absent from the installation, and 70000 bytes, more than 64 KiB, test the
  // naming and the copying of a new file.
  release_.Write("data/新功能.dat", std::string(70000, 'x'));
  ASSERT_TRUE(service_.Publish({.files = release_.path(),
                                .version = 1142,
                                .channel = kChannel,
                                .is_update = 1,
                                .content = "新版本说明"}));
  EXPECT_EQ(Run("launcher.exe"), 0);
  // Searches all recorded starts, not just the first. The size is checked before argv[2] is used,
  // as that is where the version option stands.
  const auto started_at = [&](int version) {
    for (const Json::Value& argv : ClientStarts()) {
      if (argv.size() > 2 && argv[2].asString() == "--version=" + std::to_string(version)) {
        return true;
      }
    }
    return false;
  };
  // The long limit covers the whole chain after the first launcher: the updater copy's work, the
  // replaced files, the start of the new launcher and then the client.
  ASSERT_TRUE(WaitUntil([&] { return started_at(1142); }, 60000)) << Log();
  // Checked after the new client has appeared: the old launcher must hand over to the update
  // without starting a client of its own.
  EXPECT_FALSE(started_at(1141));
  EXPECT_EQ(read(install_ / "launcher.exe"), read(kWindowsBin / "launcher_next.exe"));
  EXPECT_EQ(read(install_ / "data/新功能.dat"), std::string(70000, 'x'));
  // The updater copy ran without a window, and its hidden command shell removed its file after it
  // ended.
  const std::string log = Log();
  EXPECT_NE(log.find("[__update__]"), std::string::npos) << log;
  EXPECT_NE(log.find("this build has no window"), std::string::npos) << log;
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(install_ / "__update__.exe"); })) << log;
}

// The launcher that carries the build's update keys (launcher_keyed.exe) takes a release whose list
// is signed with one of them, and refuses one that is not signed.
class WineSignedLauncher : public WineLauncher {
 protected:
  void SetUp() override {
    // The base has to run first, since it installs the ordinary launcher.exe that is overwritten
    // next. Without overwrite_existing the copy would fail on the file already there.
    WineLauncher::SetUp();
    fs::copy_file(kWindowsBin / "launcher_keyed.exe", install_ / "launcher.exe",
                  fs::copy_options::overwrite_existing);
    release_.Write("data/readme.txt", "release notes 1142\n");
  }
  // Offers version 1142 as an update. An empty key path publishes the list unsigned, as the
  // refusal test does.
  bool Publish(const fs::path& key) const {
    return service_.Publish({.files = release_.path(),
                             .version = 1142,
                             .channel = kChannel,
                             .is_update = 1,
                             .content = "新版本说明",
                             .sign_key = key});
  }
  // Works on one snapshot of the log, so positions stay valid while programs may still be writing.
  // The search resumes one character after a match, so overlapping matches would count too.
  size_t Count(const std::string& text) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  bool ClientStartedAt(int version) const {
    for (const Json::Value& argv : ClientStarts()) {
      if (argv.size() > 2 && argv[2].asString() == "--version=" + std::to_string(version)) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(WineSignedLauncher, SignedReleaseIsInstalledHeadless) {
  // The new launcher has to carry the keys as well, because it verifies the list again after the
  // update; that is the third of the verifications counted below.
  fs::copy_file(kWindowsBin / "launcher_keyed_next.exe", release_.path() / "launcher.exe");
  ASSERT_TRUE(Publish(fs::path(KX_LOCAL_UPDATE_KEYS) / "first" / "private_key.pem"));
  EXPECT_EQ(Run("launcher.exe"), 0);
  ASSERT_TRUE(WaitUntil([&] { return ClientStartedAt(1142); }, 60000)) << Log();
  EXPECT_EQ(read(install_ / "launcher.exe"), read(kWindowsBin / "launcher_keyed_next.exe"));
  EXPECT_EQ(read(install_ / "data/readme.txt"), "release notes 1142\n");
  // The launcher, its updater copy and the new launcher each verified the list.
  const std::string key_id =
      read(fs::path(KX_LOCAL_UPDATE_KEYS) / "first" / "public_key.hex").substr(0, 16);
  // The key id is the first 16 hex digits of the public key file, that is 8 bytes. Counting after
  // the client's start at 1142 leaves time for the new launcher's entry to be in the log.
  EXPECT_EQ(Count("update list verified: release 1142 signed by key " + key_id), 3u) << Log();
}

TEST_F(WineSignedLauncher, UnsignedListIsRefused) {
  ASSERT_TRUE(Publish(fs::path()));
  EXPECT_EQ(Run("launcher.exe"), 0);
  // A refused list doesn't keep the user out: the launcher goes on and starts the client at the
  // installed version.
  ASSERT_TRUE(WaitUntil([&] { return ClientStarts().size() == 1; })) << Log();
  EXPECT_TRUE(ClientStartedAt(1141));
  EXPECT_EQ(Count("update list refused: it is not signed"), 1u) << Log();
  // The release offered the 1142 text, so the old text proves that nothing was taken from the
  // refused list.
  EXPECT_EQ(read(install_ / "data/readme.txt"), "release notes 1141\n");
}

TEST_F(WineLauncher, BrandingLeavesAShellLinkOnThePublicDesktop) {
  ASSERT_TRUE(service_.Publish(
      {.files = release_.path(), .version = 1141, .channel = kChannel, .is_update = 0}));
  const fs::path skinex = release_.path() / "skinex.zip";
  {
    // The inner block destroys the writer before the archive is read back, so whatever it writes
    // at its end is in the file.
    kx_test::ZipWriter zip(skinex.string());
    // The content needn't be a real image, since the test only checks that these bytes arrive
    // unchanged in the icon file.
    zip.Add("logo.ico", "channel icon");
  }
  Json::Value branding(Json::objectValue);
  branding["shortcutName"] = "塔文助手";
  ASSERT_TRUE(service_.SetChannelPackage(kChannel, branding, read(skinex), ""));
  // The service was given the archive's bytes, not its path. Removing the file keeps it from lying
  // among the release's own files when the launcher runs.
  fs::remove(skinex);
  EXPECT_EQ(Run("launcher.exe"), 0);
  const fs::path link = prefix_ / "drive_c/users/Public/Desktop/塔文助手.lnk";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(link); })) << Log();
  const std::string info = kx_test::LnkInfo(link);
  EXPECT_EQ(kx_test::LnkField(info, "Local path"), windows_path(install_ / "launcher.exe")) << info;
  EXPECT_EQ(kx_test::LnkField(info, "Working directory"), windows_path(install_)) << info;
  // The channel's logo, copied under a name of its own into res\.
  const std::string icon = kx_test::LnkField(info, "Icon location");
  const std::string res = windows_path(install_ / "res") + "\\";
  ASSERT_TRUE(icon.starts_with(res) && icon.ends_with(".ico")) << info;
  EXPECT_EQ(read(install_ / "res" / icon.substr(res.size())), "channel icon");
}

TEST_F(WineLauncher, ProductionLogIsEncipheredAndLogdecodeReadsIt) {
  fs::copy_file(kWindowsBin / "logdecode.exe", install_ / "logdecode.exe");
  fs::remove(install_ / "client.ini");  // production: no test hosts, a scrambled log
  EXPECT_EQ(Run("launcher.exe"), 0);
  const std::string log = Log();
  // Started without arguments, the launcher logs "argc = 1". That text must be absent from the raw
  // log here and present after decoding below.
  EXPECT_EQ(log.find("argc = 1"), std::string::npos);
  // An empty log would also lack the text, so this makes the check above mean something.
  ASSERT_FALSE(log.empty());
  fs::path file = fs::directory_iterator(install_ / "lg_log")->path();
  const std::string decoded_file = (install_ / "decoded.txt").string();
  // logdecode writes to its standard output; Wine's cmd redirects it into a file.
  EXPECT_EQ(Prefix({"run", "cmd", "/c", windows_path(install_ / "logdecode.exe"),
                    windows_path(file), ">", windows_path(decoded_file)}),
            0);
  const std::string decoded = read(decoded_file);
  EXPECT_NE(decoded.find("argc = 1"), std::string::npos) << decoded;
}

}  // namespace
