// Delta updates: a changed file made from its installed version and a little from the server, by
// the side file the update list names for it: a zstd patch from the installed version when the
// side file has one for its MD5, else the chunks of its chunk map that the installed file lacks.
// The plan is made before any download, so that progress counts what will really be fetched;
// whatever fails then leaves nothing behind and the worker fetches the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx_common/curl/curl_downloader_new.h"
#include "kx_common/delta/side_file.h"
#include "launcher_core/launcher_core.h"

namespace launcher_core {

// How one entry's file is to arrive in the staging folder.
struct FilePlan {
  enum class Kind { kStaged, kWhole, kPatch, kChunks };
  Kind kind = Kind::kWhole;
  int64_t side_bytes = 0;  // of the side file fetched to make the plan
  int64_t transfer = 0;  // bytes still to fetch: the patch, or the chunks the installed file lacks
  size_t patch = 0;      // kPatch: which patch of the side file
  std::wstring side_file;      // where the side file was fetched to
  std::vector<int64_t> local;  // kChunks: per chunk of the map, its offset in the installed file
                               // or -1
  bool IsDelta() const { return kind == Kind::kPatch || kind == Kind::kChunks; }
};

class DeltaFetcher {
 public:
  // Side files and patches go to work_folder, which the fetcher empties now and removes when it
  // ends; progress is reported through progress with owner, as for whole downloads.
  DeltaFetcher(CurlDownloader& downloader, std::wstring work_folder, void* owner,
               CurlDownloader::ProgressFunction progress);
  ~DeltaFetcher();
  DeltaFetcher(const DeltaFetcher&) = delete;
  DeltaFetcher& operator=(const DeltaFetcher&) = delete;

  // Fetches the entry's side file, when the list names one, and decides how the file comes: a
  // patch from the installed version, the chunks it lacks when they are under half of the file,
  // or the whole file (logged once when a side file could not be used).
  FilePlan Plan(const UpdateItem& item);
  // Makes staged by the plan. True only when staged is then the file the entry names; else
  // nothing of it is left and the reason is logged once.
  bool Fetch(const UpdateItem& item, const FilePlan& plan, const std::wstring& staged);

 private:
  // The plan the side file allows for the installed file.
  void Choose(const UpdateItem& item, const kx_common::delta::SideFile& side, FilePlan& plan);
  bool ApplyPatch(const UpdateItem& item, const FilePlan& plan, const std::wstring& output,
                  std::string& why);
  bool AssembleChunks(const UpdateItem& item, const FilePlan& plan, const std::wstring& output,
                      std::string& why);

  CurlDownloader& downloader_;
  std::wstring work_folder_;
  void* owner_;
  CurlDownloader::ProgressFunction progress_;
  int side_files_ = 0;  // named by number: an entry's name may leave no room for more
};

}  // namespace launcher_core
