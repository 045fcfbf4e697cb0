// The update check against the update service: the decision for each kind of answer, the
// retry, and the local test list that bypasses the service.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kx_common/other/other.h"
#include "launcher_core/probe_install.h"

namespace kx_test {
namespace {

// Runs the engine in a separate probe process against a local update service, then checks the
// result file, the log and the requests the service saw. The suite publishes one release of
// version 1142 and keeps its announcement in published_; SetUp puts that announcement back and
// clears faults and requests, so the tests do not depend on their order. A test changes the
// announcement or sets a fault first, then creates a ProbeInstall, writes its configuration and
// runs "check".
constexpr char kVersionPath[] = "/rk-version/version/upgrade";
constexpr char kChannel[] = "TavrinOwe";
// Compared in full with the engine's update_content, so the text here must stay identical to the
// engine's, including the blank after the second comma.
const std::string kRepairNotice =
    "检测到本地文件需要升级，系统已自动为您升级， 完成后将重启客户端。";

// The service and published_ are static because starting and publishing happen once for the suite;
// whatever a test changes in the service has to be undone in SetUp.
class UpdateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<UpdateService>();
    ASSERT_TRUE(service_->Running());
    TempDir release;
    release.Write("bin/a.dll", std::string(3000, 'a'));
    release.Write("b.txt", "b content");
    ASSERT_TRUE(service_->Publish(
        {.files = release.path(), .version = 1142, .channel = kChannel, .content = "notes"}));
    // The list address is made while publishing, so the announcement is read back from the
    // service's folder instead of being built here.
    std::ifstream in(service_->Root() / "channels" / kChannel / "current.json");
    Json::Value current;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &current, nullptr));
    // Reached only after a successful parse, because a failed ASSERT returns from the method.
    published_ = current;
  }
  // Ends the service with the suite, not during the destruction of statics at program exit.
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    // Faults and the announcement outlive a test in the shared service. Without this reset, a
    // fault of FailedAnswers would also hit the test that runs next.
    service_->ClearFaults();
    service_->ClearRequests();
    ASSERT_TRUE(service_->SetCurrent(kChannel, published_));
  }

  static std::string ListUrl() { return published_["metaXml"].asString(); }
  // Starts from a copy of published_, so fields not named here, such as the content "notes", keep
  // their published values. A failed ASSERT leaves this helper but not the test that called it.
  static void Announce(int version, int is_update, const std::string& meta_xml = ListUrl()) {
    Json::Value current = published_;
    current["version"] = version;
    current["isUpdate"] = is_update;
    current["metaXml"] = meta_xml;
    ASSERT_TRUE(service_->SetCurrent(kChannel, current));
  }
  // Counts the requests for the published list since the last ClearRequests. A list announced at
  // another address is not counted.
  static size_t ListFetches() { return service_->RequestsTo(UrlPath(ListUrl())).size(); }

  static std::unique_ptr<UpdateService> service_;
  static Json::Value published_;
};

std::unique_ptr<UpdateService> UpdateCheckTest::service_;
Json::Value UpdateCheckTest::published_;

// The marker that skips verification for the installed version 1141.
std::string Marker() {
  // The digest covers the version number, so another installed version gives another marker.
  return kx_common::other_helper::md5_hex("launcher_1141");
}

// The installed version is 1141. A newer version with isUpdate 1 gives 3, or 1 once the Install
// flag is set; with isUpdate 0 the flag makes no difference and the result stays 3. At an equal
// version the marker ends the check before the list is fetched, and without it one absent file
// decides between 0 and 3. Version 1140 gives 0 although its isUpdate is 1.
TEST_F(UpdateCheckTest, Decisions) {
  using Setup = std::function<void(ProbeInstall&)>;
  const auto config = [](ProbeInstall& p, const std::string& section, const std::string& key,
                         const std::string& value) {
    // Each call writes the whole file with one section and one key, so a second call in the same
    // setup would drop the first one's value.
    p.dir().Write("config/config.ini", "[" + section + "]\r\n" + key + "=" + value + "\r\n");
  };
  // list_fetched tells two kinds of 0 apart: decided from the version answer alone, or after
  // reading the list.
  const struct Case {
    const char* name;
    int version;
    int is_update;
    Setup setup;
    int expected;
    bool list_fetched;
    std::string content;
  } cases[] = {
      {"formal update", 1142, 1, [](ProbeInstall&) {}, 3, true, "notes"},
      {"formal update, installed before", 1142, 1,
       [&](ProbeInstall& p) { config(p, "Install", "flag", "1"); }, 1, true, "notes"},
      {"repair", 1142, 0, [](ProbeInstall&) {}, 3, true, kRepairNotice},
      {"repair, installed before", 1142, 0,
       [&](ProbeInstall& p) { config(p, "Install", "flag", "1"); }, 3, true, kRepairNotice},
      {"equal version with marker", 1141, 0,
       [&](ProbeInstall& p) { config(p, "AutoUpdate", "flag", Marker()); }, 0, false, ""},
      {"equal version, lowercase marker", 1141, 0,
       [&](ProbeInstall& p) {
         // The letter case of the stored digest must not matter: with this form too the list is
         // not fetched.
         config(p, "AutoUpdate", "flag", kx_common::other_helper::to_lower(Marker().c_str()));
       },
       0, false, ""},
      {"equal version, every file present", 1141, 0,
       [](ProbeInstall& p) {
         // Both files differ from the published ones, yet the expected result is 0: at an equal
         // version their presence is enough. The list is still fetched, because it names the files
         // to look for.
         p.dir().Write("bin/a.dll", "old");
         p.dir().Write("b.txt", "old");
       },
       0, true, kRepairNotice},
      {"equal version, a file missing", 1141, 0,
       [](ProbeInstall& p) { p.dir().Write("bin/a.dll", "old"); }, 3, true, kRepairNotice},
      {"older service version", 1140, 1, [](ProbeInstall&) {}, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ListFetches is checked for each case, so the requests of the case before must not be counted
    // in.
    service_->ClearRequests();
    Announce(c.version, c.is_update);
    // A new installation for each case keeps the flags and files of one setup away from the next.
    ProbeInstall probe(*service_);
    c.setup(probe);
    const Json::Value result = probe.Run({"check"});
    // Run gives null when the probe fails, and a null value reads as update_type 0, so without
    // this check a crashed probe could look like the expected 0.
    ASSERT_TRUE(result.isObject());
    EXPECT_EQ(result["update_type"].asInt(), c.expected);
    EXPECT_EQ(ListFetches(), c.list_fetched ? 1u : 0u);
    EXPECT_EQ(result["state"]["update_content"].asString(), c.content);
    EXPECT_EQ(result["state"]["same_version"].asBool(), c.version == 1141);
    EXPECT_EQ(result["state"]["error_desc"].asString(), "");
  }
}

// Uses the announcement as published, a formal update to 1142. The version header carries the
// installed 1141, not the version on offer.
TEST_F(UpdateCheckTest, RequestCarriesChannelAndVersionHeaders) {
  ProbeInstall probe(*service_);
  ASSERT_EQ(probe.Run({"check"})["update_type"].asInt(), 3);
  const std::vector<Json::Value> requests = service_->RequestsTo(kVersionPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["query"].asString(), "channel=TavrinOwe");
  EXPECT_EQ(requests[0]["headers"]["version"].asString(), "1141");
  EXPECT_EQ(requests[0]["headers"]["platform"].asString(), "3");
  // The formal update leaves the list in xml_url_ and its work in the file list.
  const Json::Value state = probe.Result()["state"];
  EXPECT_EQ(state["xml_url"].asString(), ListUrl());
  // None of the release's single files is installed, so the product package is the whole work.
  EXPECT_EQ(state["files"], OneElementArray("product.zip"));
}

// A recorded digest can keep the list evaluation from fetching a file, so records from before a
// formal update have to go. The [Keep] section shows that the rest of the configuration survives.
TEST_F(UpdateCheckTest, FormalUpdateForgetsHotUpdateRecords) {
  ProbeInstall probe(*service_);
  probe.dir().Write("config/config.ini", "[hot_update]\r\nb.txt=ABC\r\n[Keep]\r\nx=1\r\n");
  ASSERT_EQ(probe.Run({"check"})["update_type"].asInt(), 3);
  const std::string config = probe.dir().Read("config/config.ini");
  EXPECT_EQ(config.find("hot_update"), std::string::npos);
  EXPECT_NE(config.find("[Keep]"), std::string::npos);
}

// The version is newer and isUpdate is 1, so the empty address alone leads to 0. It also must not
// make the engine ask for the published list.
TEST_F(UpdateCheckTest, EmptyListAddressMeansNothingToDo) {
  Announce(1142, 1, "");
  ProbeInstall probe(*service_);
  EXPECT_EQ(probe.Run({"check"})["update_type"].asInt(), 0);
  EXPECT_EQ(ListFetches(), 0u);
}

// A fault on one path of the service.
Json::Value Fault(const std::string& path, const char* key, const Json::Value& value) {
  // Sets one effect on the path; a caller adds further keys to the returned object, as with
  // drop_after beside body.
  Json::Value fault;
  fault["path"] = path;
  fault[key] = value;
  return fault;
}

// An answer that announces a formal update of the published list, with release notes of the
// given size.
std::string AnswerWithNotes(const std::string& list_url, size_t notes_bytes) {
  Json::Value data;
  data["version"] = 1142;
  data["metaXml"] = list_url;
  data["isUpdate"] = 1;
  // The caller asks for 2 << 20, which is 2097152 bytes of notes. The answer is valid JSON, so its
  // size is the one reason to fail.
  data["content"] = std::string(notes_bytes, 'n');
  Json::Value answer;
  answer["retData"] = data;
  return Json::writeString(Json::StreamWriterBuilder(), answer);
}

// An answer that arrives but cannot be parsed gives 7, a transfer that fails gives 5. Failed
// transfers and empty bodies are asked for a second time; a body with unusable text is not, so
// those cases expect one request.
TEST_F(UpdateCheckTest, FailedAnswers) {
  // JsonCpp's reader stops by default beyond 1000 nested levels, so 1001 brackets are the smallest
  // depth that fails.
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  // 6 + 200000 + 7 characters give the 200013 bytes that the log line for the cut body names.
  const std::string long_page = "<html>" + std::string(200000, 'x') + "</html>";
  const struct {
    const char* name;
    Json::Value fault;
    int expected;
    size_t requests;
    std::string log_line;
  } cases[] = {
      {"not JSON", Fault(kVersionPath, "body", "<html>busy</html>"), 7, 1,
       "[update] parse data failed: <html>busy</html>"},
      {"a made-up log entry in the answer stays inside the real one",
       Fault(kVersionPath, "body", "busy\r\n[launcher][ERROR] forged"), 7, 1,
       "[update] parse data failed: busy\\r\\n[launcher][ERROR] forged\r\n"},
      {"empty body twice: the retry's empty answer is no JSON",
       Fault(kVersionPath, "empty_body", true), 7, 2, "[update] parse data failed: "},
      {"no answer twice", Fault(kVersionPath, "drop_after", 0), 5, 2, "InitUpdate ERROR: "},
      {"nested deeper than the JSON reader goes", Fault(kVersionPath, "body", deep), 7, 1,
       "[update] parse data failed: [[[["},
      {"a long body is logged cut, with its length", Fault(kVersionPath, "body", long_page), 7, 1,
       "xxxx...[200013 bytes]"},
      {"a long body that breaks off is logged cut", Fault(kVersionPath, "drop_after", 150000), 5, 2,
       "...[150000 bytes]]"},
      {"an answer larger than any real one ends its transfer, twice",
       Fault(kVersionPath, "body", AnswerWithNotes(ListUrl(), 2 << 20)), 5, 2,
       "InitUpdate ERROR: 63,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->ClearRequests();
    // The table is const, so the body is added to a copy. With drop_after 0 no body is needed:
    // nothing is sent at all.
    Json::Value fault = c.fault;
    // A body that breaks off needs one long enough.
    if (fault.isMember("drop_after") && fault["drop_after"].asInt() > 0) fault["body"] = long_page;
    service_->SetFaults(OneElementArray(fault));
    ProbeInstall probe(*service_);
    const Json::Value result = probe.Run({"check"});
    // A failed probe is recorded and the loop goes on, so one bad case does not hide the others;
    // ASSERT would end the test here.
    if (!result.isObject()) {
      ADD_FAILURE() << "the probe ended badly";
      continue;
    }
    const int expected = c.expected;
    EXPECT_EQ(result["update_type"].asInt(), expected);
    // For a parse failure this is "scene[7]code[7]desc[]": both numbers repeat the update type and
    // the description stays empty.
    EXPECT_EQ(
        result["state"]["error_desc"].asString(),
        "scene[" + std::to_string(expected) + "]code[" + std::to_string(expected) + "]desc[]");
    EXPECT_EQ(service_->RequestsTo(kVersionPath).size(), c.requests);
    if (c.requests == 2) {
      // The engine pauses before it asks again, so a check with two requests cannot end sooner
      // than three seconds.
      EXPECT_GE(result["elapsed_ms"].asInt64(), 3000);
    }
    const std::string log = probe.Log();
    // Line breaks from a body are expected as the visible characters \r\n. The forged entry's
    // log_line ends in a real line break, which shows that the true entry ends after the forged
    // text.
    EXPECT_NE(log.find(c.log_line), std::string::npos) << log.substr(0, 10000);
    // The limit is 32768 bytes, so a single 200013-byte page logged in full would already break
    // it.
    EXPECT_LT(log.size(), 32u * 1024) << "bodies are logged cut to a few KiB";
    // A failed version answer must end the check before the list is asked for.
    EXPECT_EQ(ListFetches(), 0u);
  }
}

// The version request succeeds in these cases and the list is what fails. A list that cannot be
// transferred gives 6; one that is read but names another channel gives 0. Either way no file may
// be left in the file list.
TEST_F(UpdateCheckTest, ListsThatCannotBeUsed) {
  const std::string list_path = UrlPath(ListUrl());
  // A well-formed list for any channel, larger than any real one.
  std::string huge = "<U><Product>";
  // Grows past 16 << 20, that is 16777216 bytes. Naming each entry by the current length keeps the
  // names distinct, so the list is not at fault for naming one file twice.
  while (huge.size() <= (16u << 20)) {
    huge += "<F><N>f" + std::to_string(huge.size()) + "</N><M>AB</M><URL>u</URL><L>1</L></F>";
  }
  huge += "</Product></U>";
  // Written into the service's root, the list can be fetched under the base address. The stream is
  // a temporary, so it is closed before the first request.
  ASSERT_TRUE(std::ofstream(service_->Root() / "huge_list.xml", std::ios::binary) << huge);
  const struct {
    const char* name;
    std::string list_url;
    Json::Value faults;
    int expected;
    std::string log_line;
  } cases[] = {
      {"a list that breaks off is logged cut", ListUrl(),
       [&] {
         // The body has 200003 bytes and breaks off after 150000, so the log has to name the bytes
         // received, not the full length.
         Json::Value fault = Fault(list_path, "body", "<U>" + std::string(200000, 'x'));
         fault["drop_after"] = 150000;
         return OneElementArray(fault);
       }(),
       6, "xxxx...[150000 bytes]]"},
      {"a channel name longer than any real one is logged cut", ListUrl(),
       OneElementArray(Fault(list_path, "body",
                             "<U><Product basechannel=\"" + std::string(100000, 'c') + "\"/></U>")),
       0, "ccc...[100000 bytes], base channel: TavrinOwe"},
      {"a list larger than any real one ends its transfer", service_->BaseUrl() + "huge_list.xml",
       Json::Value(Json::arrayValue), 6, "InitUpdateList code[63]"},
      {"a made-up log entry in the list address stays inside the real one",
       ListUrl() + "\r\n[launcher][ERROR] forged", Json::Value(Json::arrayValue), 6,
       "xml_url[" + ListUrl() + "\\r\\n[launcher][ERROR] forged]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The version and isUpdate are the same in each case, so differing results come from the list
    // address or the fault.
    Announce(1142, 1, c.list_url);
    service_->SetFaults(c.faults);
    ProbeInstall probe(*service_);
    const Json::Value result = probe.Run({"check"});
    if (!result.isObject()) {
      ADD_FAILURE() << "the probe ended badly";
      continue;
    }
    EXPECT_EQ(result["update_type"].asInt(), c.expected);
    // Without this check, entries read before a failure could remain as work for a later download.
    EXPECT_EQ(result["state"]["files"].size(), 0u);
    const std::string log = probe.Log();
    EXPECT_NE(log.find(c.log_line), std::string::npos) << log.substr(0, 10000);
    EXPECT_LT(log.size(), 32u * 1024) << "bodies are logged cut to a few KiB";
  }
}

// The fault would answer a version request with status 500, so a check that still asked the
// service would not reach 3 unnoticed; the request count confirms that none was sent.
TEST_F(UpdateCheckTest, LocalTestListBypassesTheService) {
  Json::Value fault;
  fault["path"] = kVersionPath;
  fault["status"] = 500;
  service_->SetFaults(OneElementArray(fault));
  ProbeInstall probe(*service_);
  // Both sections go into one write because a second write would replace the file.
  probe.dir().Write("config/config.ini",
                    "[General]\r\nxml_url=" + ListUrl() + "\r\n[hot_update]\r\nb.txt=ABC\r\n");
  const Json::Value result = probe.Run({"check"});
  EXPECT_EQ(result["update_type"].asInt(), 3);
  EXPECT_EQ(result["state"]["update_content"].asString(), "正式服本地测试升级");
  EXPECT_EQ(service_->RequestsTo(kVersionPath).size(), 0u);
  // The list itself still comes from the service: the local setting replaces the version answer,
  // not the download of the list.
  EXPECT_EQ(ListFetches(), 1u);
  // This way in clears the hot-update records just as an announced formal update does.
  EXPECT_EQ(probe.dir().Read("config/config.ini").find("hot_update"), std::string::npos);
}

}  // namespace
}  // namespace kx_test
