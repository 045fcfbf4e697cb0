// Content-defined chunks of a file (FastCDC: a gear hash over the last 64 bytes, normalised cut
// points): a cut depends only on the bytes around it, so an insert or removal in a file moves the
// cuts near it and leaves every other chunk as it was. Each chunk is named by a short hash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kx_common::delta {

// Passes over mapped files let the pages behind them go after each stretch of this many bytes:
// the memory of a pass stays a few MiB whatever the file's size.
inline constexpr uint64_t kMappedStepBytes = uint64_t{4} << 20;

// Chunk sizes of one chunk map: average 2^avg_log2 bytes, none shorter than a quarter of that
// (except a file's last) or longer than eight times that.
struct ChunkParams {
  int avg_log2 = 13;
  uint32_t Min() const { return uint32_t{1} << (avg_log2 - 2); }
  uint32_t Max() const { return uint32_t{1} << (avg_log2 + 3); }
};
inline constexpr int kMinAvgLog2 = 13;  // 8 KiB
inline constexpr int kMaxAvgLog2 = 24;  // 16 MiB

// 8 KiB on average up to 512 MiB, then doubling with the file's size: a map of any file has about
// 65,536 chunks at most.
ChunkParams chunk_params_for(uint64_t file_size);

// The length of the chunk that starts at data: the first cut point in the size bytes there, or
// all of them when they end before one.
uint32_t next_chunk(const unsigned char* data, uint64_t size, const ChunkParams& params);

// The first 8 bytes of the chunk's SHA-256, little-endian. A short name is enough: a chunk that is
// taken for another by mistake makes a file whose MD5 and SHA-256 then fail, and the file is
// fetched whole.
uint64_t chunk_hash(const unsigned char* data, size_t size);

// Every chunk of the file in order, with its offset, length and hash; the file is read through a
// mapping of which only the part being cut stays in memory. False when it cannot be read.
using ChunkVisitor = std::function<void(uint64_t offset, uint32_t length, uint64_t hash)>;
bool chunk_file(const std::wstring& path, const ChunkParams& params, const ChunkVisitor& visit);

}  // namespace kx_common::delta
