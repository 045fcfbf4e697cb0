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
#include "launcher_core/delta_update.h"
#include "launcher_core/install_batch.h"
#include "launcher_core/item_check.h"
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

void CreateParent(const std::wstring& file) {
  const std::wstring parent = oh::get_parent_path(file);
  if (!host::path_exists(parent)) host::create_directories(parent);
}

}  // namespace

std::wstring LauncherCoreWrapper::StagedPath(const std::wstring& name) const {
  return host::join(update_dir_, host::sanitize_relative(name));
}

bool LauncherCoreWrapper::HasRoomForDownloads(
    const std::vector<launcher_core::FilePlan>* plans) const {
  using launcher_core::FilePlan;
  int64_t needed = 0;
  auto plan = plans != nullptr ? plans->begin() : std::vector<FilePlan>::const_iterator();
  for (const UpdateItem& item : file_list_) {
    const FilePlan* how = plans != nullptr ? &*plan++ : nullptr;
    if (how != nullptr && how->kind == FilePlan::Kind::kStaged) continue;
    // What an earlier run left is reused or replaced: its bytes need no new room.
    const std::wstring staged = StagedPath(item.name);
    const int64_t held = std::max<int64_t>(host::file_size(staged), 0) +
                         std::max<int64_t>(host::file_size(staged + L".part"), 0);
    // Whatever way the file comes, it is staged whole; a patch lies beside it until applied.
    const int64_t patch = how != nullptr && how->kind == FilePlan::Kind::kPatch ? how->transfer : 0;
    needed += std::max<int64_t>(item.size - held, 0) + patch;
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
  using launcher_core::FilePlan;
  launcher_core::DeltaFetcher delta(downloader_, host::join(update_dir_, L"__delta__"), this,
                                    &ReportProgress);
  std::vector<FilePlan> plans = PlanDownloads(stop, delta);
  if (plans.size() != file_list_.size()) return false;
  // Fail before the disk is full rather than after, with the staging folder filled.
  if (!HasRoomForDownloads(&plans)) {
    ReportFailure(launcher_core::kErrorDiskFull);
    return false;
  }
  auto plan = plans.begin();
  for (const UpdateItem& item : file_list_) {
    if (stop.stop_requested()) return false;
    const FilePlan& how = *plan++;
    if (how.kind == FilePlan::Kind::kStaged) continue;
    const std::wstring staged = StagedPath(item.name);
    host::delete_file(staged + L".part");
    CreateParent(staged);
    if (how.IsDelta()) {
      if (delta.Fetch(item, how, staged)) {
        done_bytes_ += how.transfer;
        continue;
      }
      if (stop.stop_requested()) return false;
      total_bytes_ += item.size - how.transfer;  // the whole file after all
    }
    KX_LOG(LOG_LEVEL_INFO, "download file: %s", oh::wide_to_utf8(staged).c_str());
    // The list's size bounds what may arrive: a server that sends more fills no disk.
    std::wstring md5;
    std::wstring sha256;
    int result = downloader_.DownloadFile(item.url, staged, this, &ReportProgress, item.size, &md5,
                                          item.sha256.empty() ? nullptr : &sha256);
    // What arrived is installed only when it is what the list names.
    if (const char* digest =
            result == 0 ? launcher_core::digest_mismatch(item, md5, sha256) : nullptr) {
      KX_LOG(LOG_LEVEL_ERROR, "download file refused: its %s differs from the list's, %s", digest,
             log_excerpt(item.url).c_str());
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

// Which files are staged already and how the others are to come, before any of them is fetched:
// the progress then counts the bytes that will really arrive. Side files fetched for the plan
// count as done.
std::vector<launcher_core::FilePlan> LauncherCoreWrapper::PlanDownloads(
    const std::stop_token& stop, launcher_core::DeltaFetcher& delta) {
  using launcher_core::FilePlan;
  std::vector<FilePlan> plans;
  for (const UpdateItem& item : file_list_) {
    if (stop.stop_requested()) return {};
    const std::wstring staged = StagedPath(item.name);
    // Each look at a name that is not there costs a scan of its folder: a missing staged file
    // needs neither a digest nor a delete.
    if (host::is_regular_file(staged)) {
      if (launcher_core::is_file_of(staged, item)) {
        plans.push_back({.kind = FilePlan::Kind::kStaged});
        continue;
      }
      host::delete_file(staged);
    }
    FilePlan plan = delta.Plan(item);
    total_bytes_ += plan.side_bytes - (item.size - plan.transfer);
    done_bytes_ += plan.side_bytes;
    plans.push_back(std::move(plan));
  }
  return plans;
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
