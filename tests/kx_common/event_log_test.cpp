/*
 * Checks the lines that the event log writes about requests to service interfaces and their
 * answers. Lookup is by URL: InitTables forms the keys from the host base held by ServiceConfig,
 * so the configuration must be loaded before the tables are built. RequestLine and ResponseLine
 * return the text, which most tests compare directly; CurlReqEvent and CurlRspEvent pass it to the
 * logger in g_logger. ServiceConfig and EventLog are shared by the whole process, so what one test
 * loads stays until another replaces it.
 */
#include "kx_common/log/event_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/path.h"
#include "kx_build_settings.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "support/temp_dir.h"

namespace {

namespace oh = kx_common::other_helper;

// Tables built for a production installation of the launcher.
class EventLogTest : public ::testing::Test {
 protected:
  // Puts the production hosts back before each test, as KeysFollowTheLoadedEnvironment loads
  // others into the same objects. The new folder holds no client.ini at this point.
  void SetUp() override {
    ServiceConfig::Instance().LoadFrom("2", dir_.wpath());
    EventLog::Instance().InitTables();
  }
  static std::string Url(const char* path) {
    return kx_build::kHostOperationsPrimary + std::string(path);
  }
  static const EventLog& Log() { return EventLog::Instance(); }

  kx_test::TempDir dir_;
};

TEST_F(EventLogTest, UncataloguedUrlsWriteNothing) {
  // A key is the whole URL. A query string, the secondary host or a path without its host is
  // enough to miss, and a miss gives an empty line.
  const std::string urls[] = {
      ServiceConfig::Instance().ChannelPackageConfUrl(),
      ServiceConfig::Instance().VersionUpgradeUrl(0) + "?channel=TavrinOwe",
      ServiceConfig::Instance().DataReportUrl(),
      Url("sgame/defense/notifyStatus") + "?a=1",
      std::string(kx_build::kHostOperationsSecondary) + "sgame/defense/notifyStatus",
      "sgame/defense/notifyStatus",
      "",
  };
  for (const std::string& url : urls) {
    EXPECT_EQ(Log().RequestLine(url.c_str(), "{}", nullptr), "") << url;
    EXPECT_EQ(Log().ResponseLine(url.c_str(), "{}", nullptr, 28), "") << url;
  }
  EXPECT_EQ(Log().RequestLine(nullptr, nullptr, nullptr), "");
  EXPECT_EQ(Log().ResponseLine(nullptr, nullptr, nullptr, 0), "");
}

TEST_F(EventLogTest, RequestLines) {
  // For some paths a number in the body picks a word for the line: login_result for
  // notifyLoginResult, result_ext for notifyLoginStep. An unknown login_result or a body that is
  // not JSON drops the word, while a missing result_ext gives the one for success. reportLoginTime
  // names the step it knows and prints 77 as a number, and heartBeat has an empty description but
  // still gets a line.
  const struct {
    const char* path;
    const char* body;
    std::string expected;
  } cases[] = {
      {"sgame/defense/notifyStatus", R"({"a":1})",
       R"([请求接口(notifyStatus):(通知防护状态)] 参数:{"a":1})"},
      {"sgame/defense/notifyLoginResult", R"({"login_result":0})",
       R"([请求接口(notifyLoginResult):(通知登录结果)] 成功，参数:{"login_result":0})"},
      {"sgame/defense/notifyLoginResult", R"({"login_result":-1})",
       R"([请求接口(notifyLoginResult):(通知登录结果)] 初始状态，参数:{"login_result":-1})"},
      {"sgame/defense/notifyLoginResult", R"({"login_result":103})",  // not in the table
       R"([请求接口(notifyLoginResult):(通知登录结果)] 参数:{"login_result":103})"},
      {"sgame/defense/notifyLoginResult", "login_result=7",
       "[请求接口(notifyLoginResult):(通知登录结果)] 参数:login_result=7"},
      {"sgame/defense/notifyLoginStep", R"({"result_ext":7})",
       R"([请求接口(notifyLoginStep):(通知登录步骤)] 登录失败(7)，参数:{"result_ext":7})"},
      {"sgame/defense/notifyLoginStep", R"({"login_result":7})",  // the wrong member
       R"([请求接口(notifyLoginStep):(通知登录步骤)] 成功，参数:{"login_result":7})"},
      {"sgame/defense/reportLoginTime", R"({"step":1004,"time":350})",
       R"([请求接口(reportLoginTime):(上报登录耗时)] 提交登录耗时:350，参数:{"step":1004,"time":350})"},
      {"sgame/defense/reportLoginTime", R"({"step":77,"time":9})",
       R"([请求接口(reportLoginTime):(上报登录耗时)] 77耗时:9，参数:{"step":77,"time":9})"},
      {"sgame/defense/heartBeat", "x", "[请求接口(heartBeat):()] 参数:x"},
      {"rk-defense/defenseReport/complaint", "", "[请求接口(complaint):(投诉)] 参数:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Log().RequestLine(Url(c.path).c_str(), c.body, nullptr), c.expected);
  }
}

TEST_F(EventLogTest, RequestBodyIsDecodedWithTheLogKey) {
  // The body is decoded before the member is looked up: only the plain text holds 3001, which
  // picks the word in the line.
  const std::string body = oh::encrypt_text(R"({"result_ext":3001})", "k3y");
  EXPECT_EQ(
      Log().RequestLine(Url("sgame/defense/notifyLoginStep").c_str(), body.c_str(), "k3y"),
      R"([请求接口(notifyLoginStep):(通知登录步骤)] 防护异常(3001)，参数:{"result_ext":3001})");
  // An empty key means the body is plain.
  EXPECT_EQ(Log().RequestLine(Url("sgame/defense/notifyStatus").c_str(), "AB12", ""),
            "[请求接口(notifyStatus):(通知防护状态)] 参数:AB12");
}

TEST_F(EventLogTest, ResponseLines) {
  const std::string url = Url("rk-defense/defenseSession/getSessionId");
  // Error code 0 gives the code alone; the body is added only for other codes.
  EXPECT_EQ(Log().ResponseLine(url.c_str(), "ignored", nullptr, 0),
            "[接口响应(getSessionId):(获取防护会话)]curl错误码:0");
  EXPECT_EQ(Log().ResponseLine(url.c_str(), "timed out", nullptr, 28),
            "[接口响应(getSessionId):(获取防护会话)]curl错误码:28，内容: timed out");
  const std::string hidden = oh::encrypt_text("secret answer", "k3y");
  EXPECT_EQ(Log().ResponseLine(url.c_str(), hidden.c_str(), "k3y", 7),
            "[接口响应(getSessionId):(获取防护会话)]curl错误码:7，内容: secret answer");
  // Plain JSON is kept although a key is given; read as encrypted hex it would come out as
  // garbage.
  EXPECT_EQ(Log().ResponseLine(url.c_str(), R"({"code":1})", "k3y", 7),
            R"([接口响应(getSessionId):(获取防护会话)]curl错误码:7，内容: {"code":1})");
  // Counted but not described: no response line.
  EXPECT_EQ(Log().ResponseLine(Url("sgame/defense/heartBeat").c_str(), "x", nullptr, 7), "");
}

// Keys are formed from the base of the environment loaded when the tables are built.
TEST_F(EventLogTest, KeysFollowTheLoadedEnvironment) {
  dir_.Write("client.ini",
             "[General]\r\nLaunchMode=1\r\n[TestHosts]\r\noperations=https://127.0.0.1:8443/\r\n");
  ServiceConfig::Instance().LoadFrom("2", dir_.wpath());
  EventLog::Instance().InitTables();
  // Building the tables again replaces the old keys, so the production URL is no longer known.
  EXPECT_EQ(Log().RequestLine(Url("sgame/defense/notifyStatus").c_str(), "{}", nullptr), "");
  EXPECT_EQ(Log().RequestLine("https://127.0.0.1:8443/sgame/defense/notifyStatus", "{}", nullptr),
            "[请求接口(notifyStatus):(通知防护状态)] 参数:{}");
}

TEST_F(EventLogTest, HooksWriteToTheProcessLogger) {
  kx_test::TempDir logs;
  Logger logger(L"m", logs.wpath() + L"/m_log");
  logger.SetLevel(LOG_LEVEL_ALL);
  Logger* const previous = g_logger;
  g_logger = &logger;
  EventLog::Instance().CurlReqEvent(Url("sgame/defense/notifyStatus").c_str(), "{\"q\":1}",
                                    nullptr);
  EventLog::Instance().CurlReqEvent("https://elsewhere.example.invalid/x", "{\"q\":2}", nullptr);
  EventLog::Instance().CurlRspEvent(Url("sgame/defense/notifyStatus").c_str(), "down", nullptr, 6);
  EventLog::Instance().CurlRspEvent("https://elsewhere.example.invalid/x", "gone", nullptr, 6);
  // The logger is local, so the global pointer must be put back before the test ends. An ASSERT
  // above this line could return early and leave it dangling.
  g_logger = previous;

  std::string written;
  // The logger still exists here, so its lines must reach the disk without the help of its
  // destructor.
  for (const auto& entry : std::filesystem::directory_iterator(logs.path())) {
    written += logs.Read(entry.path().filename().string());
  }
  EXPECT_NE(written.find("[EventLog::CurlReqEvent]"), std::string::npos) << written;
  EXPECT_NE(written.find("] [请求接口(notifyStatus):(通知防护状态)] 参数:{\"q\":1}\r\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("[EventLog::CurlRspEvent]"), std::string::npos) << written;
  EXPECT_NE(written.find("curl错误码:6，内容: down\r\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("q\":2"), std::string::npos) << written;
  EXPECT_EQ(written.find("gone"), std::string::npos) << written;
}

// The log set-up fills the tables, so the hooks work from the first transfer on.
TEST(EventLogSetUp, EnableFileLogBuildsTheTables) {
  // A plain TEST, since the fixture would call InitTables itself and hide whether the log set-up
  // does.
  kx_test::TempDir dir;
  // A base no earlier table could hold, so only a fresh build of the tables knows the URL.
  dir.Write("client.ini",
            "[General]\r\nLaunchMode=2\r\n[TestHosts]\r\noperations=https://127.0.0.9:1/\r\n");
  ServiceConfig::Instance().LoadFrom("2", dir.wpath());
  const char* url = "https://127.0.0.9:1/sgame/defense/notifyStatus";
  // Loading the configuration alone leaves the tables unchanged: the URL is unknown until
  // enable_file_log builds them from the base loaded above.
  ASSERT_EQ(EventLog::Instance().RequestLine(url, "{}", nullptr), "");
  ASSERT_TRUE(oh::enable_file_log(true, nullptr, false));
  EXPECT_NE(EventLog::Instance().RequestLine(url, "{}", nullptr), "");
}

}  // namespace
