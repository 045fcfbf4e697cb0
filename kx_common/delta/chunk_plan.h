// What a chunk map asks of an installed file: which of the new file's chunks it holds already,
// and the byte ranges of the new file left to fetch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx_common/delta/side_file.h"

namespace kx_common::delta {

// For each chunk of the map, the offset of a chunk of the installed file with the same length
// and hash, or -1. Empty when the file cannot be read.
std::vector<int64_t> locate_chunks(const ChunkMap& map, const std::wstring& installed);

// A stretch of the new file to fetch: its chunks [first, end) of the map, at offset.
struct FetchRange {
  size_t first = 0;
  size_t end = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
};
// The chunks located nowhere, neighbours joined into ranges of at most max_bytes (a single
// longer chunk is a range of its own).
std::vector<FetchRange> ranges_to_fetch(const ChunkMap& map, const std::vector<int64_t>& local,
                                        uint64_t max_bytes);

}  // namespace kx_common::delta
