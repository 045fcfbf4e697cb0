/*
 * Builds the delta material of a release and ties it to the update list. For each file,
 * write_side_files collects patches from earlier releases, then a chunk map for a large file, in
 * one SideFile, and writes that below staging only if it holds either. The path, size and MD5 of
 * what was written go into a map keyed by type and name. attach_side_files later looks list
 * entries up by the same key, so it has to run after write_side_files has filled the map. The
 * first failure ends the run and leaves what was already written in staging.
 */
#include "side_files.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>

#include "host/fs.h"
#include "host/mapped_file.h"
#include "kx_common/delta/chunker.h"
#include "kx_common/delta/side_file.h"
#include "kx_common/delta/zstd_patch.h"
#include "kx_common/other/other.h"

namespace publish {
namespace {

namespace fs = std::filesystem;
namespace delta = kx_common::delta;
namespace oh = kx_common::other_helper;

// Must match the folder names inside earlier releases, since AddPatches looks for old versions
// there. Every type other than 1 falls under "files".
const char* FolderOf(int type) {
  return type == 1 ? "third_party" : "files";
}

// The type is part of the key because the same relative name may occur in both folders: "0:a.dll"
// and "1:a.dll" stay apart.
std::string Key(int type, const std::string& name) {
  return std::to_string(type) + ":" + name;
}

// What side files name files by: the path of a URL on its host.
std::string HostPath(const std::string& url) {
  // The search for the path starts after "://", or its own slashes would be taken for the start of
  // the path. A URL with nothing after the host gives "/".
  const size_t scheme = url.find("://");
  const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

// The releases before this one, newest first, kPatchedReleases at most.
std::vector<fs::path> EarlierReleases(const fs::path& root, int version) {
  std::vector<std::pair<int, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(root / "releases", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int number = 0;
    const auto [last, parsed] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole name has to be a number: "12" counts, while parsing "12-old" stops at the "-" and
    // the folder is skipped. The release being made is left out too, as its number is not below
    // version.
    if (parsed == std::errc() && last == name.data() + name.size() && number < version &&
        it->is_directory(ec)) {
      found.emplace_back(number, it->path());
    }
  }
  // Pairs compare by number first, so 10 comes before 9, which sorting the names as text would get
  // wrong.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<fs::path> releases;
  for (size_t i = 0; i < found.size() && i < kPatchedReleases; ++i) {
    releases.push_back(found[i].second);
  }
  return releases;
}

// Executables and libraries, the files patches are for, gain most from zstd's strongest levels,
// which grow slow above a few MiB (an 8 MiB file took 5 s at level 19, 32 MiB over a minute).
int PatchLevel(uint64_t size) {
  return size <= (uint64_t{16} << 20) ? 19 : 9;
}

bool WriteWhole(const fs::path& file, const std::string& bytes) {
  // The error is not looked at: without the folder the open below fails, and a failed stream stays
  // failed through write and flush, so the one check at the end covers every step.
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// Absolute: in a relative name the host would take "\" for a separator.
std::wstring Wide(const fs::path& path) {
  std::error_code ec;
  return oh::utf8_to_wide(fs::absolute(path, ec).string());
}

bool ReadWhole(const fs::path& file, std::string& bytes) {
  return host::read_file(Wide(file), bytes);
}

// Applies the patch to the earlier version as a launcher does: true when it makes the file.
bool PatchMakes(const fs::path& earlier, const fs::path& patch, const ReleaseFile& file,
                const fs::path& scratch) {
  host::MappedFile source;
  host::MappedFile target;
  // The order matters: the target is closed before its digests are taken from the file, and a
  // failed step skips the rest. The scratch file is removed whatever the outcome.
  const bool applied = source.OpenRead(Wide(earlier)) && target.Create(Wide(scratch), file.size) &&
                       delta::apply_patch(source, Wide(patch), target) && target.Close();
  std::string md5;
  std::string sha256;
  const bool made =
      applied && file_digests(scratch, md5, sha256) && md5 == file.md5 && sha256 == file.sha256;
  std::error_code ec;
  fs::remove(scratch, ec);
  return made;
}

// The patches from the file's earlier versions, written below staging.
bool AddPatches(const std::vector<fs::path>& earlier, const std::string& base,
                const fs::path& staging, const ReleaseFile& file, delta::SideFile& side,
                std::string& error) {
  // Too large a file is no error: it just gets no patches and may still get a chunk map.
  if (file.size > delta::kMaxPatchedFileBytes) return true;
  // Holds the MD5s already dealt with. Starting with the file's own skips releases where it was
  // the same. If the three earlier releases hold B, B and A, newest first, B is patched once and A
  // once.
  std::set<std::string> versions = {file.md5};
  std::string target;
  for (const fs::path& release : earlier) {
    const fs::path old = release / FolderOf(file.type) / file.name;
    std::error_code ec;
    std::string md5;
    std::string sha256;
    // An old version that is missing, too large or unreadable is passed over, since a release can
    // do without its patch. The insert comes last so that only versions with known digests are
    // recorded.
    if (!fs::is_regular_file(old, ec) || fs::file_size(old, ec) > delta::kMaxPatchedFileBytes ||
        !file_digests(old, md5, sha256) || !versions.insert(md5).second) {
      continue;
    }
    std::string source;
    // The new file is read when the first usable old version turns up and kept for the others, so
    // a file without any is not loaded here.
    if ((target.empty() && !ReadWhole(file.source, target)) || !ReadWhole(old, source)) {
      error = "cannot read " + old.string() + " or " + file.source.string();
      return false;
    }
    const std::string patch = delta::make_patch(source, target, PatchLevel(file.size));
    if (patch.empty()) {
      error = "cannot make a patch from " + old.string();
      return false;
    }
    // Also holds for an empty file, as no patch is smaller than 0 bytes.
    if (patch.size() >= file.size) continue;  // saves nothing
    const std::string name = "delta/patches/" + file.md5 + "-" + md5 + ".zst";
    if (!WriteWhole(staging / name, patch)) {
      error = "cannot write " + (staging / name).string();
      return false;
    }
    // The scratch file needs no folder made for it: writing the patch has just created
    // staging/delta/patches.
    if (!PatchMakes(old, staging / name, file, staging / "delta" / "check.tmp")) {
      error = "the patch from " + old.string() + " does not make " + file.name;
      return false;
    }
    // The name consists of digests and fixed text, so it goes into the URL without the escaping
    // that AddChunkMap needs for file names.
    side.patches.push_back(
        {md5, source.size(), patch.size(), oh::sha256_hex(patch), HostPath(base + name)});
  }
  return true;
}

bool AddChunkMap(const std::string& base, const ReleaseFile& file, delta::SideFile& side) {
  // A file of exactly 4 MiB (4194304 bytes) gets a map. A smaller one returns true, as having none
  // is no failure.
  if (file.size < kChunkMapMinBytes) return true;
  delta::ChunkMap& map = side.chunk_map;
  map.params = delta::chunk_params_for(file.size);
  map.path = HostPath(file_url(base + FolderOf(file.type) + "/", file.name));
  side.has_chunk_map = true;
  // Chunks are stored in the order they are reported, with length and hash only. The callback's
  // first argument is dropped.
  return delta::chunk_file(Wide(file.source), map.params,
                           [&map](uint64_t, uint32_t length, uint64_t hash) {
                             map.chunks.push_back({length, hash});
                           });
}

}  // namespace

bool write_side_files(const fs::path& root, int version, const std::string& base,
                      const fs::path& staging, const std::vector<ReleaseFile>& files,
                      std::map<std::string, SideFileRef>& sides, std::string& error) {
  const std::vector<fs::path> earlier = EarlierReleases(root, version);
  for (const ReleaseFile& file : files) {
    delta::SideFile side;
    side.target_md5 = file.md5;
    side.target_size = file.size;
    if (!AddPatches(earlier, base, staging, file, side, error)) return false;
    if (!AddChunkMap(base, file, side)) {
      error = "cannot read " + file.source.string();
      return false;
    }
    // Such a file gets no entry in sides, so its list entry keeps an empty side URL and the list
    // shows no "D" element for it.
    if (side.patches.empty() && !side.has_chunk_map) continue;
    const std::string bytes = delta::write_side_file(side);
    const std::string folder = std::string("delta/") + FolderOf(file.type) + "/";
    if (!WriteWhole(staging / folder / (file.name + ".kxd"), bytes)) {
      error = "cannot write the side file of " + file.name;
      return false;
    }
    // 32 digits and the terminating zero. This is the MD5 of the side file itself, not of the file
    // it describes.
    char md5[33] = {};
    oh::md5_buffer_hex(md5, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    sides[Key(file.type, file.name)] = {file_url(base + folder, file.name + ".kxd"), bytes.size(),
                                        md5};
  }
  return true;
}

void attach_side_files(std::vector<ListEntry>& entries,
                       const std::map<std::string, SideFileRef>& sides) {
  for (ListEntry& entry : entries) {
    const auto side = sides.find(Key(entry.type, entry.name));
    if (side != sides.end()) entry.side = side->second;
  }
}

}  // namespace publish
