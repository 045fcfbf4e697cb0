/*
 * Builds the new version of an installed file from that file and a smaller download. Plan fetches
 * the item's side file and lets Choose pick a patch, chunks or neither; Fetch carries the plan out
 * and stages the result only once its digest matches the list. Fetch reads the side file again, so
 * the DeltaFetcher that made a plan must live until the plan is used: its constructor and
 * destructor empty the work folder. A failure on the way is logged and leaves the item to a whole
 * download.
 */
#include "launcher_core/delta_update.h"

#include <cstring>

#include "host/fs.h"
#include "host/mapped_file.h"
#include "host/path.h"
#include "host/text.h"
#include "kx_common/delta/chunk_plan.h"
#include "kx_common/delta/side_file.h"
#include "kx_common/delta/zstd_patch.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/url_origin.h"
#include "kx_common/other/other.h"
#include "launcher_core/item_check.h"

namespace launcher_core {
namespace {

namespace oh = kx_common::other_helper;
namespace delta = kx_common::delta;

// Ranges of neighbouring chunks are joined up to this size: fewer requests, while a few of them
// still share the line.
constexpr uint64_t kMaxRangeBytes = uint64_t{4} << 20;
// An installed file much larger than the new one is not worth reading for chunks.
constexpr int64_t kMaxInstalledPerNewBytes = 2;

// The entry's name as the log shows outside text.
std::string Name(const UpdateItem& item) {
  return log_excerpt(oh::wide_to_utf8(item.name));
}

void LogWhole(int level, const UpdateItem& item, const std::string& why) {
  KX_LOG(level, "delta update of %s not possible (%s): fetching the whole file", Name(item).c_str(),
         why.c_str());
}

bool ReadSideFile(const std::wstring& path, delta::SideFile& side) {
  std::string bytes;
  // The size is tested before reading, so an oversized file is never loaded into memory.
  return host::file_size(path) <= static_cast<int64_t>(delta::kMaxSideFileBytes) &&
         host::read_file(path, bytes) && delta::read_side_file(bytes, side);
}

// Takes fetched ranges into the mapped new file and checks each range's chunks when it is whole.
class ChunkSink : public CurlDownloader::RangeSink {
 public:
  ChunkSink(const delta::ChunkMap& map, const std::vector<delta::FetchRange>& ranges,
            host::MappedFile& target)
      : map_(map), ranges_(ranges), target_(target) {}

  bool Write(size_t, uint64_t offset, const char* bytes, size_t size) override {
    // Testing offset first keeps the subtraction from wrapping, and offset + size, which could
    // overflow, is never formed. With a target of 100 bytes, 20 bytes at offset 90 are refused
    // because only 10 remain.
    if (offset > target_.size() || size > target_.size() - offset) return false;
    std::memcpy(target_.mutable_data() + offset, bytes, size);
    return true;
  }
  bool Done(size_t range) override {
    const delta::FetchRange& fetched = ranges_[range];
    uint64_t offset = fetched.offset;
    // The chunks of a range lie back to back from its offset. For chunks of 100 and 50 bytes in a
    // range at 1000, the hashes are taken at 1000 and 1100.
    for (size_t i = fetched.first; i < fetched.end; ++i) {
      const delta::Chunk& chunk = map_.chunks[i];
      if (delta::chunk_hash(target_.data() + offset, chunk.length) != chunk.hash) {
        // Remembered because the caller of FetchRanges sees only a result code; AssembleChunks
        // asks for this to name the cause.
        bad_chunk_ = true;
        return false;
      }
      offset += chunk.length;
    }
    // Comes after the loop, which still reads these bytes.
    target_.Release(fetched.offset, fetched.length);
    return true;
  }
  bool BadChunk() const { return bad_chunk_; }

 private:
  // The sink only refers to the map, the ranges and the target, so all three must outlive the
  // transfer.
  const delta::ChunkMap& map_;
  const std::vector<delta::FetchRange>& ranges_;
  host::MappedFile& target_;
  bool bad_chunk_ = false;
};

}  // namespace

DeltaFetcher::DeltaFetcher(CurlDownloader& downloader, std::wstring work_folder, void* owner,
                           CurlDownloader::ProgressFunction progress)
    : downloader_(downloader),
      work_folder_(std::move(work_folder)),
      owner_(owner),
      progress_(progress) {
  // Clears what an interrupted run may have left before Plan numbers its files anew.
  host::remove_all(work_folder_);
}

DeltaFetcher::~DeltaFetcher() {
  host::remove_all(work_folder_);
}

FilePlan DeltaFetcher::Plan(const UpdateItem& item) {
  FilePlan plan;
  // The whole size is the estimate until Choose finds something smaller; each early return leaves
  // it so.
  plan.transfer = item.size;
  // Without an installed file there is nothing to start from, and a side file as large as the
  // file saves nothing.
  if (item.delta_url.empty() || item.delta_size >= item.size || host::file_size(item.path) <= 0) {
    return plan;
  }
  // Created with the first side file, so a run without delta items makes no folder.
  if (side_files_ == 0) host::create_directories(work_folder_);
  // The number keeps the side files of several items apart (1.kxd, 2.kxd), as each must last until
  // its own Fetch.
  const std::wstring path = host::join(work_folder_, std::to_wstring(++side_files_) + L".kxd");
  plan.side_file = path;
  std::wstring md5;
  const int result =
      downloader_.DownloadFile(item.delta_url, path, owner_, progress_, item.delta_size, &md5);
  if (result != 0) {
    LogWhole(LOG_LEVEL_WARN, item, oh::string_format("side file download failed: %d", result));
    return plan;
  }
  plan.side_bytes = host::file_size(path);
  delta::SideFile side;
  // The MD5 proves the download before its content is parsed. The target's MD5 and size must then
  // match the item, or the patches and chunks would build some other file.
  if (!host::equal_no_case(md5, item.delta_md5)) {
    LogWhole(LOG_LEVEL_WARN, item, "the side file's MD5 differs from the list's");
  } else if (!ReadSideFile(path, side)) {
    LogWhole(LOG_LEVEL_WARN, item, "the side file is malformed");
  } else if (!host::equal_no_case(oh::utf8_to_wide(side.target_md5), item.md5) ||
             side.target_size != static_cast<uint64_t>(item.size)) {
    LogWhole(LOG_LEVEL_WARN, item, "the side file is of another file");
  } else {
    Choose(item, side, plan);
  }
  return plan;
}

// Changes the plan only when a patch or the chunks are worth it. A fitting patch wins over chunks,
// and the first one that fits is taken.
void DeltaFetcher::Choose(const UpdateItem& item, const delta::SideFile& side, FilePlan& plan) {
  const int64_t installed_size = host::file_size(item.path);
  // Without the installed file's MD5 no patch can be matched, so the loop is skipped and only
  // chunks remain.
  for (size_t i = 0; i < side.patches.size() && !item.installed_md5.empty(); ++i) {
    const delta::PatchRef& patch = side.patches[i];
    // The size comes from the disk now, so a file whose length no longer fits its recorded MD5
    // gets no patch.
    if (host::equal_no_case(oh::utf8_to_wide(patch.source_md5), item.installed_md5) &&
        static_cast<int64_t>(patch.source_size) == installed_size) {
      plan.kind = FilePlan::Kind::kPatch;
      plan.patch = i;
      plan.transfer = static_cast<int64_t>(patch.patch_size);
      KX_LOG(LOG_LEVEL_INFO, "delta update of %s: a patch of %lld bytes", Name(item).c_str(),
             static_cast<long long>(plan.transfer));
      return;
    }
  }
  // For a new file of 10 MB, an installed one of more than 20 MB is not searched for chunks.
  if (!side.has_chunk_map || installed_size <= 0 ||
      installed_size > kMaxInstalledPerNewBytes * item.size) {
    LogWhole(LOG_LEVEL_INFO, item, "no patch from the installed version");
    return;
  }
  // One entry per chunk of the new file: its offset in the installed file, or a negative number
  // where that file lacks it.
  std::vector<int64_t> local = delta::locate_chunks(side.chunk_map, item.path);
  int64_t missing = 0;
  for (size_t i = 0; i < local.size(); ++i) {
    if (local[i] < 0) missing += side.chunk_map.chunks[i].length;
  }
  const std::string lacks =
      oh::string_format("the installed file lacks %lld of %lld bytes",
                        static_cast<long long>(missing), static_cast<long long>(item.size));
  // Chunks must save more than half: of 1000 bytes, 499 missing are accepted and 500 are not. An
  // empty list is tested on its own because it adds up to 0 missing bytes and would look perfect.
  if (local.empty() || missing >= item.size / 2) {
    LogWhole(LOG_LEVEL_INFO, item, local.empty() ? "the installed file cannot be read" : lacks);
    return;
  }
  KX_LOG(LOG_LEVEL_INFO, "delta update of %s: chunks, %s", Name(item).c_str(), lacks.c_str());
  plan.kind = FilePlan::Kind::kChunks;
  plan.transfer = missing;
  // The positions match the chunk map by index, so they are of use only with this same side file.
  plan.local = std::move(local);
}

// Meant for plans of kind kPatch or kChunks; whatever is not a patch is assembled from chunks. The
// work goes to a temporary path, so staged never holds a partial or unchecked file.
bool DeltaFetcher::Fetch(const UpdateItem& item, const FilePlan& plan, const std::wstring& staged) {
  const std::wstring output = host::temporary_path(staged);
  std::string why;
  bool made = plan.kind == FilePlan::Kind::kPatch ? ApplyPatch(item, plan, output, why)
                                                  : AssembleChunks(item, plan, output, why);
  if (made) {
    std::wstring md5;
    std::wstring sha256;
    // The MD5 alone is computed only when the list gives no SHA-256.
    if (item.sha256.empty()) {
      md5 = oh::get_file_md5_upper(output);
    } else {
      oh::get_file_md5_sha256(output, md5, sha256);
    }
    // A null result means that the digests agree; otherwise it is the name of the one that
    // differs, used in the log line.
    if (const char* digest = digest_mismatch(item, md5, sha256)) {
      why = std::string("the result's ") + digest + " differs from the list's";
      made = false;
    } else if (!host::rename_replace(output, staged)) {
      why = "the result could not be staged";
      made = false;
    }
  }
  if (!made) {
    // Also removes the partial output of an ApplyPatch or AssembleChunks that gave up midway.
    host::delete_file(output);
    KX_LOG(LOG_LEVEL_WARN, "delta update of %s failed (%s): fetching the whole file",
           Name(item).c_str(), why.c_str());
  }
  return made;
}

bool DeltaFetcher::ApplyPatch(const UpdateItem& item, const FilePlan& plan,
                              const std::wstring& output, std::string& why) {
  delta::SideFile side;
  // The plan holds only an index into the patches, so the file is read again and the index checked
  // against its present count.
  if (!ReadSideFile(plan.side_file, side) || plan.patch >= side.patches.size()) {
    why = "the side file changed";
    return false;
  }
  const delta::PatchRef& patch = side.patches[plan.patch];
  const std::wstring patch_file = plan.side_file + L".patch";
  std::wstring sha256;
  // The side file names the patch by its path alone; the server is the one that delta_url points
  // to.
  const int result = downloader_.DownloadFile(
      kx_common::net::url_origin(item.delta_url) + patch.path, patch_file, owner_, progress_,
      static_cast<int64_t>(patch.patch_size), nullptr, &sha256);
  if (result != 0) {
    why = oh::string_format("patch download failed: %d", result);
    return false;
  }
  if (sha256 != oh::utf8_to_wide(patch.patch_sha256)) {
    why = "the patch's SHA-256 differs from the side file's";
    return false;
  }
  host::MappedFile source;
  host::MappedFile target;
  // Time may have passed since Plan. A change that keeps the size is not seen here but by the
  // digest check in Fetch.
  if (!source.OpenRead(item.path) || source.size() != patch.source_size) {
    why = "the installed file changed";
    return false;
  }
  if (!target.Create(output, static_cast<uint64_t>(item.size))) {
    why = "no room for the new file";
    return false;
  }
  const bool applied = delta::apply_patch(source, patch_file, target);
  // Done before the result is looked at, so the patch file goes whether it applied or not.
  host::delete_file(patch_file);
  // Close stands first so that it runs even when the patch failed; the other way round, || would
  // skip it.
  if (!target.Close() || !applied) {
    why = "the patch does not apply";
    return false;
  }
  return true;
}

bool DeltaFetcher::AssembleChunks(const UpdateItem& item, const FilePlan& plan,
                                  const std::wstring& output, std::string& why) {
  delta::SideFile side;
  // The loop below uses one index for both chunks and plan.local, so their counts must agree.
  if (!ReadSideFile(plan.side_file, side) || !side.has_chunk_map ||
      side.chunk_map.chunks.size() != plan.local.size()) {
    why = "the side file changed";
    return false;
  }
  const delta::ChunkMap& map = side.chunk_map;
  host::MappedFile installed;
  host::MappedFile target;
  if (!installed.OpenRead(item.path)) {
    why = "the installed file changed";
    return false;
  }
  if (!target.Create(output, static_cast<uint64_t>(item.size))) {
    why = "no room for the new file";
    return false;
  }
  // offset is the position in the new file; released marks how far its mapping has been handed
  // back.
  uint64_t offset = 0;
  uint64_t released = 0;
  for (size_t i = 0; i < map.chunks.size(); ++i) {
    const uint32_t length = map.chunks[i].length;
    const int64_t from = plan.local[i];
    // A negative position leaves a gap in the target, which the fetched ranges fill later.
    if (from >= 0) {
      // Same order as in ChunkSink::Write, so the subtraction cannot wrap: with 100 installed
      // bytes, 20 bytes from 90 are refused.
      if (static_cast<uint64_t>(from) > installed.size() ||
          length > installed.size() - static_cast<uint64_t>(from)) {
        why = "the installed file changed";
        return false;
      }
      std::memcpy(target.mutable_data() + offset, installed.data() + from, length);
    }
    // Advances over missing chunks too, or every later chunk would land too early.
    offset += length;
    if (offset - released >= delta::kMappedStepBytes) {
      target.Release(released, offset - released);
      // Chunks may come from anywhere in the installed file, so there is no part known to be
      // finished and the whole mapping is released.
      installed.Release(0, installed.size());
      released = offset;
    }
  }
  installed.Close();

  const std::vector<delta::FetchRange> ranges =
      delta::ranges_to_fetch(map, plan.local, kMaxRangeBytes);
  std::vector<CurlDownloader::ByteRange> asked;
  // Keeps the order of ranges, because ChunkSink::Done uses the index of a request to find its
  // chunks.
  for (const delta::FetchRange& range : ranges) asked.push_back({range.offset, range.length});
  ChunkSink sink(map, ranges, target);
  // When the installed file holds every chunk, no request is made and the result is 0.
  const int result =
      asked.empty() ? 0
                    : downloader_.FetchRanges(kx_common::net::url_origin(item.delta_url) + map.path,
                                              static_cast<uint64_t>(item.size), asked, sink, owner_,
                                              progress_);
  // Close runs in either case, but its failure is reported only after a successful transfer;
  // otherwise the transfer's own error below says more.
  if (!target.Close() && result == 0) {
    why = "the new file could not be written";
    return false;
  }
  if (result == 0) return true;
  // Asked first, since a chunk refused by the sink also ends the transfer with an error code that
  // would hide the real cause.
  if (sink.BadChunk()) {
    why = "a fetched chunk differs from the map";
  } else if (result == CURLE_RANGE_ERROR) {
    why = "the server did not answer with the range asked";
  } else {
    why = oh::string_format("range requests failed: %d", result);
  }
  return false;
}

}  // namespace launcher_core
