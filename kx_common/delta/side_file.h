// The side file of one file of a release: what an installation may fetch instead of the whole
// file. It names the file it makes (MD5 and size, which must be the update list's), the zstd
// patches from earlier versions of the file (each keyed by that version's MD5; the patches are
// files of their own), and a chunk map of the file. Binary, little-endian:
//   "KXDELTA\0", u16 format version (1), u16 0, target MD5 (16 bytes), u64 target size,
//   u32 section count, then sections: u32 tag, u64 payload length, payload
//   tag 1, a patch:  source MD5 (16), u64 source size, u64 patch size, patch SHA-256 (32),
//                    u16 length + the patch's path on the side file's host
//   tag 2, the chunk map (at most one): u8 average chunk size as a power of two, u16 length + the
//                    whole file's path on the side file's host, u32 count, count x (u32 length,
//                    u64 hash)
// Sections of other tags are skipped, so that a later publisher can add kinds that this reader
// does not use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kx_common/delta/chunker.h"

namespace kx_common::delta {

// Far above the map of any file (about 65,536 chunks of 12 bytes) with a few patches.
inline constexpr uint64_t kMaxSideFileBytes = uint64_t{8} << 20;
inline constexpr size_t kMaxPatches = 8;
inline constexpr size_t kMaxChunks = size_t{1} << 19;

struct PatchRef {
  std::string source_md5;  // 32 uppercase hex digits
  uint64_t source_size = 0;
  uint64_t patch_size = 0;
  std::string patch_sha256;  // 64 lowercase hex digits
  std::string path;          // on the side file's host: "/..."
};

struct Chunk {
  uint32_t length = 0;
  uint64_t hash = 0;
};

struct ChunkMap {
  ChunkParams params;
  std::string path;  // of the whole file, on the side file's host
  std::vector<Chunk> chunks;
};

struct SideFile {
  std::string target_md5;  // 32 uppercase hex digits
  uint64_t target_size = 0;
  std::vector<PatchRef> patches;
  bool has_chunk_map = false;
  ChunkMap chunk_map;
};

std::string write_side_file(const SideFile& side);
// False for anything but a whole, well-formed side file within the limits above: a patch larger
// than its target, chunk lengths that do not add up to the target's size, a path that is not a
// plain absolute path.
bool read_side_file(std::string_view bytes, SideFile& side);

// A path on the side file's host as side files carry it: "/" then URL path characters, without
// query, fragment, empty or dot segments, at most 2,000 characters.
bool is_host_path(std::string_view path);

}  // namespace kx_common::delta
