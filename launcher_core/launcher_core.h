// The update engine: holds the installation's update settings and decides, downloads and
// installs updates. The launcher shell derives from it and overrides its virtual operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kx_common/curl/curl_downloader_new.h"
#include "kx_common/process/process_helper.h"
#include "launcher_core/list_signature.h"

namespace launcher_core {
struct FilePlan;
class DeltaFetcher;
}  // namespace launcher_core

struct UpdateItem {
  int64_t size = 0;
  std::wstring name;
  std::wstring path;
  std::wstring md5;
  std::string url;
  int type = 0;
  // Expected SHA-256 of the file, hexadecimal; read from signed lists only, empty otherwise.
  std::wstring sha256;
  // The side file that may bring the file from its installed version ("D" of the list): URL,
  // size and MD5; no URL when the list names none.
  std::string delta_url;
  int64_t delta_size = 0;
  std::wstring delta_md5;
  // MD5 of the installed file when the list was compared with it; empty when there was none.
  std::wstring installed_md5;
};

class LauncherCoreWrapper {
 public:
  // Update types: what CheckUpdate and the list steps decide.
  enum : int {
    kUpdateNone = 0,
    kUpdateWithNotes = 1,
    kUpdateFiles = 3,
    kCheckFailed = 5,
    kListDownloadFailed = 6,
    kCheckNotJson = 7,
    kListNotXml = 8,
    kListException = 9,
  };
  // Notification codes of OnUpdateNotify.
  enum : int { kNotifyProgress = 1000, kNotifyFailed = 1001, kNotifyDone = 1003 };
  // Failure code of scene 1001 when a downloaded file's MD5 differs from the list's.
  static constexpr int kContentMismatch = -998;

  LauncherCoreWrapper() = default;
  // Stops a running transfer and waits for the worker.
  virtual ~LauncherCoreWrapper();
  LauncherCoreWrapper(const LauncherCoreWrapper&) = delete;
  LauncherCoreWrapper& operator=(const LauncherCoreWrapper&) = delete;

  // Returns 0 when the settings text is not JSON (nothing changes), else 1.
  int Init(const std::string& settings);

  // The update check of the launcher process: the update type.
  int CheckUpdate();
  int InitUpdate();
  // The updater copy: rebuilds the list from xml_url_ and starts the worker when it holds work.
  bool StartUpdate();
  // Stops and joins a running worker, then clears the run's state.
  void ResetUpdate();
  // Waits until the worker has ended on its own, its writes after the last notification included;
  // nothing is stopped. The fresh launcher must not start before the installation state is written.
  void WaitUpdateEnd();
  static bool IsUpdateError(int update_type) { return update_type >= 5 && update_type <= 9; }

  void SetErrorDesc(int scene, int code, const std::string& desc);
  const std::string& GetErrorDesc() const { return error_desc_; }
  const std::string& GetUpdateContent() const { return update_content_; }
  bool NeedInstall() const;
  bool HasThirdPartyPath() const { return !third_party_path_.empty(); }
  std::string GetUserToken() const;
  // Two or more running processes carry the updater copy's file name (in the list, when the
  // caller has one of this moment).
  bool IsUpdaterRunning(const kx_common::process_helper::ProcessList& now =
                            kx_common::process_helper::ProcessList()) const;
  // Removes the updater copy; a running executable may be unlinked on this host.
  void DeleteUpdaterCopy() const;

  virtual bool RenameLaunch();
  virtual std::string GetVersionHeader();
  virtual std::string GetTokenHeader();
  virtual void OnUpdateNotify(int code, int64_t total, int64_t now, int64_t speed);
  virtual std::wstring GetRenameLaunchCmd();
  virtual bool LaunchMainExe();
  virtual void OnBeforeVerify() {}

 protected:
  // [AutoUpdate] key of the digest of the list that the last completed update installed.
  static constexpr wchar_t kInstalledListKey[] = L"InstalledList";

  // Init for the program at program_path, whose folder is the installation. Init itself passes
  // the running executable; tests pass a program in a temporary installation.
  int InitFor(const std::string& settings, const std::wstring& program_path);

  // The local test list of [General] "xml_url"; -1 when there is none.
  int InitLocalUpdate();
  bool JumpFileVerify(int service_version);

  // The update list.
  int InitUpdateList(const std::string& url);
  // Whether the list may be read: with update keys, only a list they sign, which is then cut to
  // the bytes they sign. Logs why a list is refused.
  bool AcceptList(std::string& text);
  bool VerifyChannel(const std::string& text);
  int FormatUpdateList(const std::string& text);
  int FormatUpdateList(const std::string& text, const char* section);
  void SelectThirdPartyPackage();
  void SelectProductPackage();
  bool ScanThirdPartyDir();
  void CleanMisplacedFiles();
  bool VerrifyFileCount();
  int CompareFileMd5();
  bool IsHotUpdated(const std::wstring& name, const std::wstring& md5) const;

  // The worker.
  void UpdateThread(std::stop_token stop);
  void SetGrayState(int state);
  // Extracts the staged package into directory within the bounds its listed size gives; 0 when
  // every entry is in place, else the Windows error code of the failure.
  int UnzipPackage(const UpdateItem& package, const std::wstring& directory);

  std::list<UpdateItem> file_list_;
  std::list<UpdateItem> third_party_files_;
  int version_ = 0;
  std::string update_content_;
  int product_id_ = 0;
  int channel_id_ = 0;
  std::string app_id_;
  std::string busi_type_;
  std::string base_channel_;
  int retry_times_ = 0;
  int is_gray_update_ = 0;
  std::wstring install_dir_;
  std::wstring update_dir_;
  std::wstring config_path_;
  std::string token_;
  std::string xml_url_;
  // Read by the UI thread while the worker adds to them.
  std::atomic<int64_t> total_bytes_ = 0;
  std::atomic<int64_t> done_bytes_ = 0;
  bool same_version_ = false;
  std::wstring updater_path_;
  std::wstring self_path_;
  std::wstring third_party_path_;
  std::wstring launcher_exe_;
  std::string error_desc_;
  std::string product_type_;
  // MD5 of the list text read last, and of the list the last completed update installed as the
  // configuration records it ([AutoUpdate] "InstalledList", read by CheckUpdate).
  std::string list_digest_;
  std::string installed_list_;
  CurlDownloader downloader_;
  std::atomic<int> last_code_ = -1;
  // Settings key "update_public_keys": lists are verified when it is not empty.
  bool verify_lists_ = false;
  std::vector<launcher_core::UpdateKey> update_keys_;
  // The list being read was verified: its entries carry SHA-256s.
  bool list_verified_ = false;
  std::jthread update_thread_;

 private:
  // Takes the keys of the settings key "update_public_keys"; logs when lists go unverified.
  void SetUpdateKeys(const std::string& keys);
  // Removes the temporaries that killed processes left in the installation and its third-party
  // folder.
  void RemoveStaleTemporaries() const;
  // Why the launcher must not hand over to the updater copy with this command line: the Windows
  // error code that scene 1001 reports (logged here), or 0 when it may.
  int HandOverRefusal(const std::wstring& command_line) const;
  // Two entries that name one file (also in other letter case) make the list unusable.
  bool HasCollidingNames() const;
  // Whether the staging folder's volume holds what the downloads still need (logged when it does
  // not): every entry whole, or, with plans (one per entry of file_list_), the files not yet
  // staged and a patch beside each that comes by one.
  bool HasRoomForDownloads(const std::vector<launcher_core::FilePlan>* plans = nullptr) const;
  // Download and install phases of the worker; false ends the run without completion.
  bool DownloadFiles(const std::stop_token& stop);
  std::vector<launcher_core::FilePlan> PlanDownloads(const std::stop_token& stop,
                                                     launcher_core::DeltaFetcher& delta);
  bool InstallFiles(const std::stop_token& stop);
  void ReportFailure(int code);
  // Where a list entry is staged: below the update folder under its checked name.
  std::wstring StagedPath(const std::wstring& name) const;
  // A service GET with the one retry after 3000 ms; the libcurl code of the retry, 0 when the
  // first try brought a body. A body longer than max_body_bytes fails the try (code 63).
  static int FetchWithRetry(const std::string& url, const std::string& header, std::string& body,
                            size_t max_body_bytes);
};
