// The update worker: downloads the listed files into the staging folder, checks them, installs
// them and records the installation state.
#include <algorithm>
#include <exception>

#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
#include "host/text.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/other.h"
#include "launcher_core/install_batch.h"
#include "launcher_core/launcher_core.h"
#include "launcher_core/package.h"
#include "launcher_core/windows_errors.h"

namespace oh = kx_common::other_helper;

namespace {

// A worker that ends on an unexpected exception reports what a failed set-up would.
constexpr int kUnexpectedFailure = -999;

void ReportProgress(void* owner, int64_t total, int64_t received, int64_t speed) {
  static_cast<LauncherCoreWrapper*>(owner)->OnUpdateNotify(LauncherCoreWrapper::kNotifyProgress,
                                                           total, received, speed);
}

bool SameDigest(const std::wstring& actual, const std::wstring& expected) {
  return !actual.empty() && host::equal_no_case(actual, expected);
}

// Which of the item's digests the bytes miss: "MD5", "SHA-256" (when the list gave one), or null.
const char* Mismatch(const UpdateItem& item, const std::wstring& md5, const std::wstring& sha256) {
  if (!SameDigest(md5, item.md5)) return "MD5";
  if (!item.sha256.empty() && !SameDigest(sha256, item.sha256)) return "SHA-256";
  return nullptr;
}

// A staged file is reused only when it is the file the list names.
bool IsStaged(const std::wstring& file, const UpdateItem& item) {
  if (item.sha256.empty()) return SameDigest(oh::get_file_md5_upper(file), item.md5);
  std::wstring md5;
  std::wstring sha256;
  return oh::get_file_md5_sha256(file, md5, sha256) && Mismatch(item, md5, sha256) == nullptr;
}

void CreateParent(const std::wstring& file) {
  const std::wstring parent = oh::get_parent_path(file);
  if (!host::path_exists(parent)) host::create_directories(parent);
}

}  // namespace

std::wstring LauncherCoreWrapper::StagedPath(const std::wstring& name) const {
  return host::join(update_dir_, host::sanitize_relative(name));
}

bool LauncherCoreWrapper::HasRoomForDownloads() const {
  int64_t needed = 0;
  for (const UpdateItem& item : file_list_) {
    // What an earlier run staged is reused or replaced: its bytes need no new room.
    const std::wstring staged = StagedPath(item.name);
    const int64_t held = std::max<int64_t>(host::file_size(staged), 0) +
                         std::max<int64_t>(host::file_size(staged + L".part"), 0);
    needed += std::max<int64_t>(item.size - held, 0);
  }
  const int64_t available = host::free_space(update_dir_);
  if (available < 0 || needed <= available) return true;
  KX_LOG(LOG_LEVEL_ERROR, "not enough disk space for the update: %lld bytes to download, %lld free",
         static_cast<long long>(needed), static_cast<long long>(available));
  return false;
}

void LauncherCoreWrapper::ReportFailure(int code) {
  SetErrorDesc(kNotifyFailed, code, std::string());
  OnUpdateNotify(kNotifyFailed, 0, 0, 0);
}

void LauncherCoreWrapper::UpdateThread(std::stop_token stop) {
  try {
    // A stop request also ends the transfer that is running.
    std::stop_callback stop_transfer(stop, [this] { downloader_.Stop(); });
    if (!DownloadFiles(stop) || last_code_ == kNotifyFailed) return;
    if (!InstallFiles(stop)) return;
    OnUpdateNotify(kNotifyDone, 0, 0, 0);
    if (HasThirdPartyPath()) host::profile::write_string(config_path_, L"Install", L"flag", L"1");
    SetGrayState(is_gray_update_ == 1 ? 1 : 0);
    // The launcher that starts next hands over again only for another list.
    host::profile::write_string(config_path_, L"AutoUpdate", kInstalledListKey,
                                oh::utf8_to_wide(list_digest_));
  } catch (const std::exception&) {
    // Without a report the window would wait forever.
    if (!stop.stop_requested()) ReportFailure(kUnexpectedFailure);
  }
}

bool LauncherCoreWrapper::DownloadFiles(const std::stop_token& stop) {
  // Fail before the disk is full rather than after, with the staging folder filled.
  if (!HasRoomForDownloads()) {
    ReportFailure(launcher_core::kErrorDiskFull);
    return false;
  }
  for (const UpdateItem& item : file_list_) {
    if (stop.stop_requested()) return false;
    const std::wstring staged = StagedPath(item.name);
    // Each look at a name that is not there costs a scan of its folder: a missing staged file
    // needs neither a digest nor a delete.
    if (host::is_regular_file(staged)) {
      if (IsStaged(staged, item)) continue;
      host::delete_file(staged);
    }
    host::delete_file(staged + L".part");
    CreateParent(staged);
    KX_LOG(LOG_LEVEL_INFO, "download file: %s", oh::wide_to_utf8(staged).c_str());
    // The list's size bounds what may arrive: a server that sends more fills no disk.
    std::wstring md5;
    std::wstring sha256;
    int result = downloader_.DownloadFile(item.url, staged, this, &ReportProgress, item.size, &md5,
                                          item.sha256.empty() ? nullptr : &sha256);
    // What arrived is installed only when it is what the list names.
    if (const char* digest = result == 0 ? Mismatch(item, md5, sha256) : nullptr) {
      KX_LOG(LOG_LEVEL_ERROR, "download file refused: its %s differs from the list's, %s", digest,
             item.url.c_str());
      host::delete_file(staged);
      result = kContentMismatch;
    }
    if (result != 0) {
      if (stop.stop_requested()) return false;
      KX_LOG(LOG_LEVEL_INFO, "download file failed: %d, %s", result, log_excerpt(item.url).c_str());
      ReportFailure(result);
      return false;
    }
    KX_LOG(LOG_LEVEL_INFO, "download file success");
    done_bytes_ += item.size;
  }
  return true;
}

bool LauncherCoreWrapper::InstallFiles(const std::stop_token& stop) {
  launcher_core::InstallBatch batch;
  const auto failed = [this](int code) {
    KX_LOG(LOG_LEVEL_INFO, "CopyFile file failed: %d", code);
    ReportFailure(code);
    return false;
  };
  for (const UpdateItem& item : file_list_) {
    if (stop.stop_requested()) return false;
    CreateParent(item.path);
    if (!launcher_core::is_package_name(item.name)) {
      if (const int code = batch.Add(StagedPath(item.name), item.path); code != 0) {
        return failed(code);
      }
      continue;
    }
    // The files listed before a package are in place before it is unzipped.
    if (const int code = batch.Commit(); code != 0) return failed(code);
    KX_LOG(LOG_LEVEL_INFO, "unzip file: %s", oh::wide_to_utf8(item.name).c_str());
    // Without a third-party folder its package stays inside the installation.
    const bool third_party = item.type == 1 && HasThirdPartyPath();
    // A package that cannot be installed whole fails the update as a failed copy does.
    const int code = UnzipPackage(item, third_party ? third_party_path_ : install_dir_);
    if (code != 0) {
      KX_LOG(LOG_LEVEL_INFO, "unzip file failed: %d", code);
      ReportFailure(code);
      return false;
    }
  }
  if (stop.stop_requested()) return false;
  const int code = batch.Commit();
  return code == 0 || failed(code);
}

void LauncherCoreWrapper::SetGrayState(int state) {
  const std::wstring text = std::to_wstring(state);
  host::profile::write_string(config_path_, L"AutoUpdate", L"GrayState", text);
  host::profile::write_string(config_path_, L"AutoUpdate", L"GrayUpdate", text);
}
