#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
// GCC 12 reports a false maybe-uninitialized inside <regex> when built with the sanitizers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <string>

#include "kx_build_settings.h"
#include "kx_common/log/logger.h"
#include "support/temp_dir.h"

namespace {

namespace oh = kx_common::other_helper;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class LogdecodeTest : public ::testing::Test {
 protected:
  // Runs logdecode through the shell only for the redirections; arguments are quoted.
  Outcome Decode(const std::string& arguments, const std::string& stdin_file = "/dev/null") {
    const std::string out = (dir_.path() / "out").string();
    const std::string err = (dir_.path() / "err").string();
    const std::string command = std::string("'") + KX_BIN_DIR + "/logdecode' " + arguments + " <'" +
                                stdin_file + "' >'" + out + "' 2>'" + err + "'";
    Outcome run;
    run.status = std::system(command.c_str());
    run.out = dir_.Read("out");
    run.err = dir_.Read("err");
    return run;
  }
  std::string Quoted(const std::string& name) const {
    return "'" + (dir_.path() / name).string() + "'";
  }

  kx_test::TempDir dir_;
};

// A file as the logger writes it: scrambled and plain lines with CR LF.
TEST_F(LogdecodeTest, DecodesScrambledLinesAndKeepsPlainOnes) {
  Logger logger(L"launcher", dir_.wpath() + L"/launcher_log");
  logger.Print(LOG_LEVEL_DEBUG, "src\\core.cpp", "CoreWrapper::Run", 77, "pid %d", 4321);
  logger.Print(LOG_LEVEL_ERROR, "src\\core.cpp", "CoreWrapper::Run", 78, "%s", "");
  logger.SetLevel(LOG_LEVEL_ALL);
  logger.Print(LOG_LEVEL_INFO, "src\\core.cpp", "CoreWrapper::Run", 79, "plain 开始");
  std::string written;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    written = dir_.Read(entry.path().filename().string());
  }
  ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
  const std::string log = dir_.Write("x.txt", written).string();

  const std::string expected_line =
      R"(\[launcher\]\[%s\]\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\]\[tid *\d+\])"
      R"(\[core\.cpp\]\[CoreWrapper::Run\]\[%d\] %s)";
  const std::regex expected(
      oh::string_format(expected_line.c_str(), "DEBUG", 77, "pid 4321") + "\n" +
      oh::string_format(expected_line.c_str(), "ERROR", 78, "") + "\n" +
      oh::string_format(expected_line.c_str(), " INFO", 79, "plain 开始") + "\n");
  for (const std::string& arguments : {Quoted("x.txt"), std::string("-"), std::string()}) {
    const Outcome run = Decode(arguments, log);
    EXPECT_EQ(run.status, 0) << arguments;
    EXPECT_TRUE(std::regex_match(run.out, expected)) << arguments << "\n" << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(LogdecodeTest, KeyOptionReadsLogsOfAnotherBuild) {
  const std::string line = oh::encrypt_text("[m][ INFO][h]", "other key") + "-" +
                           oh::encrypt_text("secret", "other key") + "\r\n";
  dir_.Write("other.txt", line + "[plain] line\r\n");
  const Outcome right = Decode("--key 'other key' " + Quoted("other.txt"));
  EXPECT_EQ(right.status, 0);
  EXPECT_EQ(right.out, "[m][ INFO][h] secret\n[plain] line\n");
  const Outcome wrong = Decode(Quoted("other.txt"));
  EXPECT_EQ(wrong.status, 0);
  EXPECT_EQ(wrong.out.find("secret"), std::string::npos);
}

TEST_F(LogdecodeTest, UnreadableInputFailsWithAMessage) {
  for (const std::string& arguments :
       {Quoted("missing.txt"), Quoted(""), std::string("--bogus"), std::string("a b")}) {
    const Outcome run = Decode(arguments);
    EXPECT_NE(run.status, 0) << arguments;
    EXPECT_NE(run.err, "") << arguments;
    EXPECT_EQ(run.out, "") << arguments;
  }
}

// decode_log_line leaves alone what is not a whole scrambled line.
TEST(DecodeLogLineTest, OnlyWholeCipherPairsAreDecoded) {
  const std::string key = kx_build::kLogKey;
  const std::string header = oh::encrypt_text("[h]", key);
  const struct {
    std::string line;
    std::string decoded;
  } cases[] = {
      {header + "-" + oh::encrypt_text("m", key), "[h] m"},
      {header + "-" + oh::encrypt_text("m", key) + "\r", "[h] m"},
      {header + "-", "[h] "},
      {"[m][ INFO][x] a-b\r", "[m][ INFO][x] a-b"},
      {"-" + header, "-" + header},
      {header + "-" + header + "-" + header, header + "-" + header + "-" + header},
      {header + "0-" + header, header + "0-" + header},  // odd length
      {"abcd-ef", "abcd-ef"},                            // lower case is not cipher output
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_log_line(c.line, key), c.decoded) << c.line;
}

}  // namespace
