/*
 * Cuts the installed file with the map's own parameters and looks each chunk up by hash, then
 * turns the chunks not found into byte ranges. The vector of offsets links the two steps: it runs
 * parallel to map.chunks, and -1 marks a chunk to fetch.
 */
#include "kx_common/delta/chunk_plan.h"

#include <algorithm>
#include <utility>

namespace kx_common::delta {

std::vector<int64_t> locate_chunks(const ChunkMap& map, const std::wstring& installed) {
  // Sorted by hash: 16 bytes a chunk, where a hash table would take three times that.
  std::vector<std::pair<uint64_t, size_t>> by_hash;
  by_hash.reserve(map.chunks.size());
  for (size_t i = 0; i < map.chunks.size(); ++i) by_hash.emplace_back(map.chunks[i].hash, i);
  std::sort(by_hash.begin(), by_hash.end());
  std::vector<int64_t> local(map.chunks.size(), -1);
  const bool read =
      chunk_file(installed, map.params, [&](uint64_t offset, uint32_t length, uint64_t hash) {
        // Index 0 sorts before any other, so this lands on the first entry with the hash.
        auto it = std::lower_bound(by_hash.begin(), by_hash.end(), std::make_pair(hash, size_t{0}));
        // A chunk that the new file holds several times serves each of them.
        for (; it != by_hash.end() && it->first == hash; ++it) {
          if (map.chunks[it->second].length == length && local[it->second] < 0) {
            local[it->second] = static_cast<int64_t>(offset);
          }
        }
      });
  if (!read) local.clear();
  return local;
}

std::vector<FetchRange> ranges_to_fetch(const ChunkMap& map, const std::vector<int64_t>& local,
                                        uint64_t max_bytes) {
  std::vector<FetchRange> ranges;
  uint64_t offset = 0;
  // An empty local gives no ranges, so an unreadable file must be told apart before this call.
  for (size_t i = 0; i < map.chunks.size() && i < local.size(); ++i) {
    const uint32_t length = map.chunks[i].length;
    if (local[i] < 0) {
      FetchRange* last = ranges.empty() ? nullptr : &ranges.back();
      // With max_bytes 100, three missing neighbours of 40 become a range of 80 and one of 40 at
      // offset 80.
      if (last != nullptr && last->end == i && last->length + length <= max_bytes) {
        last->end = i + 1;
        last->length += length;
      } else {
        ranges.push_back({i, i + 1, offset, length});
      }
    }
    offset += length;
  }
  return ranges;
}

}  // namespace kx_common::delta
