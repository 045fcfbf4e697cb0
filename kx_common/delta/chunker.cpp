#include "kx_common/delta/chunker.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <bit>

#include "host/mapped_file.h"

namespace kx_common::delta {
namespace {

// Publisher and client must cut alike: the table is fixed (SplitMix64 from a fixed seed).
constexpr std::array<uint64_t, 256> MakeGear() {
  std::array<uint64_t, 256> gear{};
  uint64_t state = 0x4b58'4445'4c54'4131;
  for (uint64_t& value : gear) {
    state += 0x9e37'79b9'7f4a'7c15;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9;
    z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11eb;
    value = z ^ (z >> 31);
  }
  return gear;
}
constexpr std::array<uint64_t, 256> kGear = MakeGear();

// The top bits of the gear hash depend on all of the last 64 bytes.
constexpr uint64_t TopBits(int count) {
  return ~uint64_t{0} << (64 - count);
}

}  // namespace

ChunkParams chunk_params_for(uint64_t file_size) {
  constexpr int kFlatUpToLog2 = 29;  // 512 MiB
  const int size_log2 = std::bit_width(file_size > 0 ? file_size - 1 : 0);
  return {std::clamp(kMinAvgLog2 + size_log2 - kFlatUpToLog2, kMinAvgLog2, kMaxAvgLog2)};
}

uint32_t next_chunk(const unsigned char* data, uint64_t size, const ChunkParams& params) {
  if (size <= params.Min()) return static_cast<uint32_t>(size);
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(size, params.Max()));
  const uint32_t normal = std::min(end, uint32_t{1} << params.avg_log2);
  // Normalised chunking: a cut is harder to find before the average length and easier after it,
  // which gathers the lengths near the average.
  const uint64_t strict = TopBits(params.avg_log2 + 2);
  const uint64_t loose = TopBits(params.avg_log2 - 2);
  uint64_t hash = 0;
  uint32_t i = params.Min();
  for (; i < normal; ++i) {
    hash = (hash << 1) + kGear[data[i]];
    if ((hash & strict) == 0) return i + 1;
  }
  for (; i < end; ++i) {
    hash = (hash << 1) + kGear[data[i]];
    if ((hash & loose) == 0) return i + 1;
  }
  return end;
}

uint64_t chunk_hash(const unsigned char* data, size_t size) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(data, size, digest);
  uint64_t hash = 0;
  for (int i = 7; i >= 0; --i) hash = (hash << 8) | digest[i];
  return hash;
}

bool chunk_file(const std::wstring& path, const ChunkParams& params, const ChunkVisitor& visit) {
  host::MappedFile file;
  if (!file.OpenRead(path)) return false;
  const unsigned char* data = file.data();
  uint64_t released = 0;
  for (uint64_t offset = 0; offset < file.size();) {
    const uint32_t length = next_chunk(data + offset, file.size() - offset, params);
    visit(offset, length, chunk_hash(data + offset, length));
    offset += length;
    if (offset - released >= kMappedStepBytes) {
      file.Release(released, offset - released);
      released = offset;
    }
  }
  return true;
}

}  // namespace kx_common::delta
