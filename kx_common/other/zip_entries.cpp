#include "kx_common/other/zip_entries.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/text.h"
#include "host/work_sharing.h"
#include "kx_common/other/other.h"
#include "kx_common/other/zip_archive.h"

namespace kx_common::other_helper {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// A skin package carries a logo and a few images; nothing in it comes near this.
constexpr uint64_t kSkinEntryBytes = 16 * kMiB;
constexpr uint64_t kSkinRatio = 100;

constexpr size_t kBlockBytes = 256 << 10;
// Each thread holds its own archive handle and block buffer.
constexpr unsigned kMaxThreads = 4;

struct PlannedFile {
  uint64_t index = 0;
  uint64_t size = 0;
  std::wstring target;
};

struct Plan {
  std::set<std::wstring> folders;  // made before any file, in name order
  std::vector<PlannedFile> files;  // in archive order, which is the order they are put in place
};

bool is_folder_name(const std::wstring& name) {
  return name.back() == L'/' || name.back() == L'\\';
}

// The folder that holds a file, without the trailing separator.
std::wstring folder_of(const std::wstring& file) {
  return host::join(get_parent_path(file), L"");
}

// Names and declared sizes only: an archive over the limits is refused before anything is
// written.
ZipResult make_plan(const ZipArchive& zip, const std::wstring& name_part,
                    const std::wstring& destination, const ZipLimits& limits, Plan& plan) {
  const int64_t count = zip.Count();
  if (count < 0) return ZipResult::kNoArchive;
  uint64_t total = 0;
  // Windows names one file in any case; two spellings in one archive are put in one place.
  std::unordered_map<std::wstring, size_t> by_folded_name;
  for (uint64_t index = 0; index < static_cast<uint64_t>(count); ++index) {
    const ZipArchive::Entry entry = zip.Describe(index);
    if (entry.name.empty() || entry.name.find(name_part) == std::wstring::npos || entry.is_link) {
      continue;
    }
    const std::wstring relative = host::sanitize_relative(entry.name);
    if (relative.empty()) continue;
    const std::wstring target = host::join(destination, relative);
    if (is_folder_name(entry.name)) {
      plan.folders.insert(target);
      continue;
    }
    if (!entry.sized || entry.size > limits.entry_bytes ||
        entry.size > limits.total_bytes - total) {
      return ZipResult::kRefused;
    }
    total += entry.size;
    const auto [first, added] =
        by_folded_name.emplace(host::fold_case(relative), plan.files.size());
    plan.files.push_back({index, entry.size, added ? target : plan.files[first->second].target});
    plan.folders.insert(folder_of(target));
  }
  return ZipResult::kDone;
}

// Expands the planned files on several threads, each with an archive handle of its own, then
// puts them all in place.
class Extraction {
 public:
  Extraction(const std::wstring& archive, const std::vector<PlannedFile>& planned)
      : archive_(archive), planned_(planned), files_(planned.size()) {}

  ZipResult Run(const ZipArchive& opened) {
    const unsigned threads =
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxThreads);
    host::run_with_helpers(
        host::helpers_for(planned_.size(), threads), [this] { Work(nullptr); },
        [this, &opened] { Work(&opened); });
    const ZipResult result = result_.load();
    if (result != ZipResult::kDone) return result;
    return host::commit_files(files_) ? ZipResult::kDone : ZipResult::kWriteFailed;
  }

 private:
  // A helper thread (opened null) opens a handle of its own.
  void Work(const ZipArchive* opened) {
    try {
      ZipArchive own;
      if (opened == nullptr && !own.Open(archive_)) return;  // the others do its share
      const ZipArchive& zip = opened ? *opened : own;
      std::string buffer(kBlockBytes, '\0');
      for (size_t i = next_++; i < planned_.size() && !Stopped(); i = next_++) {
        Fill(zip, planned_[i], files_[i], buffer);
      }
    } catch (const std::exception&) {
      Fail(ZipResult::kWriteFailed);
    }
  }

  void Fill(const ZipArchive& zip, const PlannedFile& planned, host::PendingFile& file,
            std::string& buffer) {
    if (!file.Open(planned.target)) return FailWriting(file);
    const ZipArchive::Read read =
        zip.Stream(planned.index, planned.size, buffer,
                   [&](std::string_view block) { return !Stopped() && file.Write(block); });
    if (read == ZipArchive::Read::kDamaged) return Fail(ZipResult::kDamaged);
    if (read == ZipArchive::Read::kSinkFailed) {
      if (!Stopped()) FailWriting(file);
      return;
    }
    if (!file.Close()) FailWriting(file);
  }

  bool Stopped() const { return result_.load(std::memory_order_relaxed) != ZipResult::kDone; }
  void FailWriting(const host::PendingFile& file) {
    Fail(file.DiskFull() ? ZipResult::kDiskFull : ZipResult::kWriteFailed);
  }
  // The first failure is the one reported.
  void Fail(ZipResult result) {
    ZipResult none = ZipResult::kDone;
    result_.compare_exchange_strong(none, result);
  }

  const std::wstring& archive_;
  const std::vector<PlannedFile>& planned_;
  std::vector<host::PendingFile> files_;
  std::atomic<size_t> next_{0};
  std::atomic<ZipResult> result_{ZipResult::kDone};
};

ZipResult extract(const std::wstring& archive, const std::wstring& name_part,
                  const std::wstring& destination, const ZipLimits& limits) {
  if (!host::is_regular_file(archive)) return ZipResult::kNoArchive;
  if (!host::is_directory(destination)) host::create_directories(destination);
  ZipArchive zip;
  if (!zip.Open(archive)) return ZipResult::kNoArchive;
  Plan plan;
  const ZipResult planned = make_plan(zip, name_part, destination, limits, plan);
  if (planned != ZipResult::kDone) return planned;
  for (const std::wstring& folder : plan.folders) {
    if (!host::create_directories(folder)) return ZipResult::kWriteFailed;
  }
  return Extraction(archive, plan.files).Run(zip);
}

uint64_t saturating_multiply(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace

ZipLimits zip_limits(uint64_t archive_bytes, uint64_t ratio, uint64_t floor_bytes,
                     uint64_t entry_cap) {
  ZipLimits limits;
  limits.total_bytes = std::max(floor_bytes, saturating_multiply(archive_bytes, ratio));
  limits.entry_bytes = std::min(entry_cap, limits.total_bytes);
  return limits;
}

ZipResult extract_zip_entries(const std::wstring& archive, const std::wstring& name_part,
                              const std::wstring& destination, const ZipLimits& limits) {
  try {
    return extract(archive, name_part, destination, limits);
  } catch (const std::exception&) {
    return ZipResult::kWriteFailed;
  }
}

bool extract_zip_entries(const std::wstring& archive, const std::wstring& name_part,
                         const std::wstring& destination) {
  const int64_t size = host::file_size(archive);
  const ZipLimits limits = zip_limits(static_cast<uint64_t>(std::max<int64_t>(size, 0)), kSkinRatio,
                                      kSkinEntryBytes, kSkinEntryBytes);
  return extract_zip_entries(archive, name_part, destination, limits) == ZipResult::kDone;
}

}  // namespace kx_common::other_helper
