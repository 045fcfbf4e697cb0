// The main client's command line as the stand-in client receives it, and the relaunch text that
// hands the update over to the updater copy.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "helper_launcher/helper_launcher.h"
#include "helper_launcher/launch_proof.h"
#include "host/process.h"
#include "kx_build_settings.h"
#include "kx_common/other/other.h"
#include "support/md5.h"
#include "support/run_program.h"
#include "support/test_install.h"
#include "support/wait.h"

namespace {

namespace oh = kx_common::other_helper;

std::vector<std::string> WaitForStart(const kx_test::TestInstall& install, size_t n) {
  kx_test::WaitUntil([&] { return install.ClientStarts().size() >= n; });
  auto starts = install.ClientStarts();
  return starts.size() >= n ? starts[n - 1] : std::vector<std::string>{};
}

// The proof for the local calendar day at this moment, made here from its documented text.
std::string ProofNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "_%Y_%m_%d", &local);
  return kx_test::Md5Hex(kx_build::kLaunchProofWord + std::string(day));
}

// The proof is of the calendar day alone, its month and day always of two digits.
TEST(LaunchProof, DigestOfTheWordAndTheDay) {
  const struct {
    std::tm day;
    const char* text;
  } cases[] = {
      {{.tm_sec = 59, .tm_min = 59, .tm_hour = 23, .tm_mday = 29, .tm_mon = 1, .tm_year = 124},
       "_2024_02_29"},
      {{.tm_mday = 5, .tm_mon = 0, .tm_year = 127}, "_2027_01_05"},
      {{.tm_hour = 12, .tm_mday = 31, .tm_mon = 11, .tm_year = 126}, "_2026_12_31"},
  };
  for (const auto& c : cases) {
    const std::string expected = kx_test::Md5Hex(kx_build::kLaunchProofWord + std::string(c.text));
    EXPECT_EQ(launch_proof(c.day), std::wstring(expected.begin(), expected.end())) << c.text;
  }
}

TEST(ClientCommand, CarriesEveryOptionAndConsumesTheTokenOnce) {
  kx_test::TestInstall install;
  install.Write("Config/Config.ini", "[third]\r\nmvtoken=once-only\r\n");
  install.Write("client_lifetime_ms", "300");
  const std::string proof_before = ProofNow();
  ASSERT_EQ(install.RunLauncher(), 0);
  std::vector<std::string> argv = WaitForStart(install, 1);
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[0], install.Path("TavrinAide.exe"));
  // The day's proof, of the day before or after the start should it cross midnight.
  const std::string proof_after = ProofNow();
  EXPECT_TRUE(argv[1] == "--flags=" + proof_before || argv[1] == "--flags=" + proof_after)
      << argv[1];
  EXPECT_EQ(argv[2], "--version=1141");
  EXPECT_EQ(argv[3], std::string("--versionRel=") + kx_build::kProductVersion);
  EXPECT_TRUE(std::regex_match(argv[4], std::regex("--deviceID=[0-9A-F]{32}")));
  EXPECT_EQ(argv[5], "--skin=tvad");
  EXPECT_EQ(argv[6], "--token=once-only");

  // Once the first client has ended (lifetime 300 ms), the next start finds the token consumed.
  ASSERT_TRUE(kx_test::WaitUntil([&] { return install.ClientsRunning() == 0; }));
  ASSERT_EQ(install.RunLauncher(), 0);
  std::vector<std::string> second = WaitForStart(install, 2);
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second[6], "--token=");
  EXPECT_EQ(second[4], argv[4]) << "the device id is stable between runs";
}

// The installation's folder name arrives whole, blanks and "\" included ("\" is a character of a
// name here), and every file the launcher reads or writes stays inside it.
TEST(ClientCommand, InstallationFolderNameArrivesWhole) {
  for (const char* folder : {"with space 目录", "a\\b"}) {
    SCOPED_TRACE(folder);
    kx_test::TestInstall install(folder);
    install.Write("Config/Config.ini", "[third]\r\nmvtoken=tk-a\r\n");
    ASSERT_EQ(install.RunLauncher(), 0);
    std::vector<std::string> argv = WaitForStart(install, 1);
    ASSERT_EQ(argv.size(), 7u);
    EXPECT_EQ(argv[0], install.Path("TavrinAide.exe"));
    EXPECT_EQ(argv[1].rfind("--flags=", 0), 0u);
    EXPECT_EQ(argv[6], "--token=tk-a");
    EXPECT_EQ(install.Read("Config/Config.ini").find("tk-a"), std::string::npos);
    EXPECT_NE(install.Log().find("pid = "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(install.Path("../a")));
  }
}

// Exposes the engine members that the relaunch text carries.
class RelaunchProbe : public CoreWrapper {
 public:
  void Set(const std::string& url, const std::string& content) {
    xml_url_ = url;
    update_content_ = content;
    is_gray_update_ = 1;
  }
  const std::string& Url() const { return xml_url_; }
  const std::string& Content() const { return update_content_; }
  int GrayUpdate() const { return is_gray_update_; }
};

// The text as the updater copy reads it back through its command line.
void ReadBack(const std::wstring& text, RelaunchProbe& reader) {
  std::string hex = oh::wide_to_utf8(text);
  char* argv[] = {hex.data(), nullptr};
  host::set_program_args(1, argv);
  reader.ParseCmd();
}

TEST(ClientCommand, RelaunchTextRoundTrips) {
  RelaunchProbe writer;
  writer.Set("https://127.0.0.1:8443/list.xml?a=1&b=\"2\"", "更新内容：修复问题\n第二行");
  std::wstring text = writer.GetRenameLaunchCmd();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);

  // The updater copy sees the text as its whole command line, so as argv[0].
  RelaunchProbe reader;
  ReadBack(text, reader);
  EXPECT_EQ(reader.GetLaunchMode(), 1);
  EXPECT_EQ(reader.Url(), "https://127.0.0.1:8443/list.xml?a=1&b=\"2\"");
  EXPECT_EQ(reader.Content(), "更新内容：修复问题\n第二行");
  EXPECT_EQ(reader.GrayUpdate(), 0) << "is_gray_update is not read back";

  std::string decoded = oh::decrypt_text(oh::wide_to_utf8(text), kx_build::kCmdLineKey);
  EXPECT_EQ(decoded.back(), '\n');
  EXPECT_EQ(decoded.find(' '), std::string::npos) << "compact JSON";
}

TEST(ClientCommand, RelaunchTextFitsAWindowsCommandLine) {
  constexpr size_t kLimit = 32766;  // characters, without the terminator
  std::string chinese;
  for (int i = 0; i < 100000; ++i) chinese += "中";
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "【修复】第" + std::to_string(i) + "个问题\n";
  const struct {
    const char* name;
    std::string notes;
    bool cut;
    size_t longest_line = 0;  // bytes; cut after the last whole line that fits
  } cases[] = {
      {"short notes stay whole", "更新内容：修复问题", false},
      {"100,000 characters", std::string(100000, 'a'), true},
      {"100,000 Chinese characters are cut between two", chinese, true},
      {"control characters, six bytes each in JSON", std::string(20000, '\x01'), true},
      {"2,000 lines are cut after a whole line", lines, true, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RelaunchProbe writer;
    writer.Set("https://127.0.0.1:8443/list.xml", c.notes);
    const std::wstring text = writer.GetRenameLaunchCmd();
    EXPECT_LE(text.size(), kLimit);
    RelaunchProbe reader;
    ReadBack(text, reader);
    ASSERT_EQ(reader.GetLaunchMode(), 1);
    EXPECT_EQ(reader.Url(), "https://127.0.0.1:8443/list.xml");
    const std::string& notes = reader.Content();
    if (!c.cut) {
      EXPECT_EQ(notes, c.notes);
      continue;
    }
    ASSERT_TRUE(notes.ends_with("…")) << notes.substr(0, 100);
    const std::string kept = notes.substr(0, notes.size() - std::string("…").size());
    EXPECT_EQ(c.notes.compare(0, kept.size(), kept), 0) << "the notes' beginning is kept";
    EXPECT_EQ(oh::wide_to_utf8(oh::utf8_to_wide(kept)), kept) << "no broken character";
    // Only as much is cut as the limit needs.
    if (c.longest_line == 0) {
      EXPECT_GT(text.size(), kLimit - 2 * 16);
      continue;
    }
    EXPECT_TRUE(kept.ends_with("\n")) << kept.substr(kept.size() - 40);
    EXPECT_GT(text.size(), kLimit - 2 * (16 + c.longest_line + 1));
  }
}

// A list address that alone is longer than a command line cannot be handed over: the text stays
// whole (nothing is cut in vain) and the hand-over is refused with the code Windows gives.
TEST(ClientCommand, HandOverLongerThanACommandLineIsRefused) {
  RelaunchProbe writer;
  const std::string url = "https://127.0.0.1:8443/list.xml?" + std::string(20000, 'q');
  writer.Set(url, "notes");
  const std::wstring text = writer.GetRenameLaunchCmd();
  EXPECT_GT(text.size(), 32766u);
  RelaunchProbe reader;
  ReadBack(text, reader);
  EXPECT_EQ(reader.Url(), url);
  EXPECT_EQ(reader.Content(), "notes");

  EXPECT_FALSE(writer.RenameLaunch());
  EXPECT_EQ(writer.GetErrorDesc(), "scene[1001]code[206]desc[]");
}

TEST(ClientCommand, MalformedRelaunchTextIsAUserStart) {
  const std::string deep = oh::encrypt_text(std::string(1001, '[') + std::string(1001, ']') + "\n",
                                            kx_build::kCmdLineKey);
  for (std::string bad : {std::string(), std::string("ZZZZ"), std::string("0A0B0C"),
                          std::string("/opt/app/launcher.exe"), deep}) {
    char* argv[] = {bad.data(), nullptr};
    host::set_program_args(1, argv);
    RelaunchProbe reader;
    reader.ParseCmd();
    EXPECT_EQ(reader.GetLaunchMode(), 0) << bad.substr(0, 40);
    EXPECT_EQ(reader.Url(), "") << bad.substr(0, 40);
  }
}

}  // namespace
