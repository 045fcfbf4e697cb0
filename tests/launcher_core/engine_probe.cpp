// The engine as the launcher runs it, for the transfer tests: copied into a temporary
// installation as its launcher.exe, so that the engine finds that installation, its client.ini
// and the test CA beside its own file. Writes what happened to probe_result.json there.
//   engine_probe check [SETTINGS]          CheckUpdate
//   engine_probe update XML_URL [SETTINGS] StartUpdate and wait for 1001 or 1003
//   engine_probe stop XML_URL [SETTINGS]   StartUpdate, ResetUpdate at the first progress
// SETTINGS is a JSON object whose members replace those of the launcher's engine settings.
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "host/fs.h"
#include "host/path.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/curl_setup.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "launcher_core/launcher_core.h"

namespace {

namespace oh = kx_common::other_helper;
using Clock = std::chrono::steady_clock;

class ProbeEngine : public LauncherCoreWrapper {
 public:
  void OnUpdateNotify(int code, int64_t total, int64_t now, int64_t) override {
    last_code_ = code;
    std::lock_guard lock(mutex_);
    Json::Value n;
    n["code"] = code;
    n["total"] = Json::Int64(total);
    n["now"] = Json::Int64(now);
    n["done_bytes"] = Json::Int64(done_bytes_.load());
    if (code != kNotifyProgress || notifications_.size() < 10000) notifications_.append(n);
    if (code == kNotifyProgress && now > 0) progressed_ = true;
    if (code == kNotifyFailed || code == kNotifyDone) end_code_ = code;
    changed_.notify_all();
  }

  // Waits until pred holds or the limit passes.
  template <typename Pred>
  void WaitFor(Pred pred, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, pred);
  }
  bool Progressed() const { return progressed_; }
  int EndCode() const { return end_code_; }

  void SetXmlUrl(const std::string& url) { xml_url_ = url; }

  Json::Value State() {
    Json::Value state;
    state["error_desc"] = GetErrorDesc();
    state["update_content"] = GetUpdateContent();
    state["xml_url"] = xml_url_;
    state["same_version"] = same_version_;
    state["total_bytes"] = Json::Int64(total_bytes_.load());
    state["done_bytes"] = Json::Int64(done_bytes_.load());
    state["last_code"] = last_code_.load();
    state["files"] = Json::Value(Json::arrayValue);
    for (const UpdateItem& item : file_list_) state["files"].append(oh::wide_to_utf8(item.name));
    std::lock_guard lock(mutex_);
    state["notifications"] = notifications_;
    state["end_code"] = end_code_;
    return state;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Json::Value notifications_ = Json::Value(Json::arrayValue);
  bool progressed_ = false;
  int end_code_ = 0;
};

// The settings the launcher gives its engine, with the test's replacements.
std::string Settings(const char* overrides) {
  Json::Value settings;
  settings["version"] = 1141;
  settings["product_id"] = 3;
  settings["channel_id"] = 3;
  settings["base_channel"] = "TavrinOwe";
  settings["product_type"] = "2";
  settings["third_party_path"] = oh::wide_to_utf8(oh::get_exe_dir());
  if (overrides != nullptr) {
    Json::Value extra;
    Json::Reader().parse(overrides, extra);
    for (const std::string& name : extra.getMemberNames()) settings[name] = extra[name];
  }
  return Json::writeString(Json::StreamWriterBuilder(), settings);
}

Json::Int64 MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  const bool check = mode == "check";
  ServiceConfig::Instance().Load("2");
  kx_common::net::global_init();
  oh::enable_file_log(true, nullptr, false);

  static ProbeEngine engine;
  if (engine.Init(Settings(argc > (check ? 2 : 3) ? argv[check ? 2 : 3] : nullptr)) != 1) return 3;
  Json::Value result;
  const Clock::time_point start = Clock::now();
  if (check) {
    result["update_type"] = engine.CheckUpdate();
  } else if (argc >= 3) {
    engine.SetXmlUrl(argv[2]);
    result["started"] = engine.StartUpdate();
    if (mode == "stop") {
      engine.WaitFor([] { return engine.Progressed() || engine.EndCode() != 0; },
                     std::chrono::seconds(60));
      engine.ResetUpdate();
    } else {
      // Long enough for the benchmarks' slow lines; tests end a probe that hangs themselves.
      engine.WaitFor([] { return engine.EndCode() != 0; }, std::chrono::seconds(1800));
    }
  }
  result["elapsed_ms"] = MillisecondsSince(start);
  result["state"] = engine.State();
  host::write_file_atomic(host::join(oh::get_exe_dir(), L"probe_result.json"),
                          Json::writeString(Json::StreamWriterBuilder(), result));
  return 0;
}
