// The engine in a temporary installation: the program "launcher.exe" of a fresh folder, with the
// engine's protected steps reachable and its notifications recorded as the shell's override
// records them.
#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "host/profile.h"
#include "kx_common/other/other.h"
#include "launcher_core/launcher_core.h"
#include "support/temp_dir.h"

namespace kx_test {

// Runs the engine inside a temporary folder and lets a test steer and watch it. The constructor
// initialises the engine from JSON settings and the path of launcher.exe in that folder; what the
// engine reports through OnUpdateNotify is stored under mutex_, and WaitForEnd sleeps on changed_
// until a report ends the work. That mutex guards the notification list alone: the getters and
// setters reach the engine's own members without a lock, so they suit moments when no worker is
// running.
struct Notification {
  int code;
  int64_t total;
  int64_t now;
};

class TestEngine : public LauncherCoreWrapper {
 public:
  using LauncherCoreWrapper::AcceptList;
  using LauncherCoreWrapper::CompareFileMd5;
  using LauncherCoreWrapper::FormatUpdateList;
  using LauncherCoreWrapper::InitUpdateList;
  using LauncherCoreWrapper::IsHotUpdated;
  using LauncherCoreWrapper::VerifyChannel;
  using LauncherCoreWrapper::VerrifyFileCount;

  explicit TestEngine(const TempDir& install, Json::Value settings = DefaultSettings()) {
    Json::StreamWriterBuilder writer;
    // The folder of the given program path becomes the installation. The program itself need not
    // exist for this: the update list tests construct the engine in an empty folder.
    InitFor(Json::writeString(writer, settings), install.wpath() + L"/launcher.exe");
  }
  // The worker calls this object's override: it must end before the object does.
  ~TestEngine() override { ResetUpdate(); }

  // No third_party_path is set here; a test that needs one adds it to the returned value before
  // constructing the engine.
  static Json::Value DefaultSettings() {
    Json::Value settings;
    settings["version"] = 1141;
    settings["product_id"] = 3;
    settings["base_channel"] = "TavrinOwe";
    settings["product_type"] = "2";
    return settings;
  }

  void OnUpdateNotify(int code, int64_t total, int64_t now, int64_t) override {
    last_code_ = code;
    std::lock_guard lock(mutex_);
    notifications_.push_back({code, total, now});
    changed_.notify_all();
  }
  std::wstring GetRenameLaunchCmd() override { return rename_cmd_; }

  // Waits for notification 1001 or 1003; 0 when neither came in time.
  int WaitForEnd(std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    int end = 0;
    // The predicate scans the whole list, so an end reported before this call counts too. On a
    // timeout end stays 0.
    changed_.wait_for(lock, limit, [&] {
      for (const Notification& n : notifications_) {
        if (n.code == kNotifyFailed || n.code == kNotifyDone) end = n.code;
      }
      return end != 0;
    });
    return end;
  }
  // Returns a copy, so the caller can read it after the lock is released.
  std::vector<Notification> Notifications() {
    std::lock_guard lock(mutex_);
    return notifications_;
  }

  // This is the engine's own list: a later ResetUpdate or FormatUpdateList changes what the caller
  // holds.
  const std::list<UpdateItem>& FileList() const { return file_list_; }
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const UpdateItem& item : file_list_) {
      names.push_back(kx_common::other_helper::wide_to_utf8(item.name));
    }
    return names;
  }
  int64_t TotalBytes() const { return total_bytes_; }
  int64_t DoneBytes() const { return done_bytes_; }
  bool SameVersion() const { return same_version_; }
  void SetSameVersion(bool same) { same_version_ = same; }
  void SetXmlUrl(const std::string& url) { xml_url_ = url; }
  void SetRenameCmd(const std::wstring& cmd) { rename_cmd_ = cmd; }
  void SetGrayUpdate(int gray) { is_gray_update_ = gray; }
  const std::wstring& UpdaterPath() const { return updater_path_; }
  void SetSelfPath(const std::wstring& path) { self_path_ = path; }

  // A value of Config/Config.ini.
  std::string Config(const wchar_t* section, const wchar_t* key) const {
    // A key that was not written reads as an empty string, which a test can tell from a stored
    // "0".
    return kx_common::other_helper::wide_to_utf8(
        host::profile::read_string(config_path_, section, key, L"", 1024));
  }
  void SetConfig(const wchar_t* section, const wchar_t* key, const std::string& value) const {
    host::profile::write_string(config_path_, section, key,
                                kx_common::other_helper::utf8_to_wide(value));
  }

 private:
  std::wstring rename_cmd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notification> notifications_;
};

}  // namespace kx_test
