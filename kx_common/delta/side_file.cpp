/*
 * Turns a SideFile into its binary form and back. Writing builds each section's payload first,
 * because its length goes in front of it. Reading runs through Fields, a cursor that remembers its
 * first failure, so that the parsers can read several fields and test once. Each payload gets a
 * cursor of its own and must be used up exactly, as must the whole input. The target size is read
 * before the sections because both kinds are checked against it.
 */
#include "kx_common/delta/side_file.h"

#include <algorithm>

#include "host/le_bytes.h"
#include "kx_common/other/other.h"

namespace kx_common::delta {
namespace {

namespace le = host::le;
namespace oh = kx_common::other_helper;

// The length is given because the last of the eight bytes is a NUL, at which a view made from the
// bare literal would stop.
constexpr std::string_view kMagic("KXDELTA\0", 8);
constexpr uint16_t kFormatVersion = 1;
constexpr uint32_t kPatchTag = 1;
constexpr uint32_t kChunkMapTag = 2;
constexpr size_t kMaxPathBytes = 2000;
// A chunk's u32 length and u64 hash: 4 + 8.
constexpr size_t kChunkEntryBytes = 12;

// Reads the fields of a byte string in order; any read past the end spoils the reader for good.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && at_ == bytes_.size(); }
  // Nothing is left once a read has failed, so a later read cannot succeed by being shorter.
  size_t Left() const { return ok_ ? bytes_.size() - at_ : 0; }

  uint64_t Number(size_t width) {
    if (!Has(width)) return 0;
    const uint64_t value = le::read(bytes_, at_, width);
    at_ += width;
    return value;
  }
  std::string_view Bytes(size_t count) {
    if (!Has(count)) return {};
    const std::string_view view = bytes_.substr(at_, count);
    at_ += count;
    return view;
  }
  std::string Hex(size_t count, bool upper) {
    const std::string_view raw = Bytes(count);
    std::string hex(raw.size() * 2, '\0');
    oh::hex_encode(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), hex.data(),
                   hex.size());
    return upper ? hex : oh::to_lower(hex.c_str());
  }
  // A bad path spoils the reader just as a short read does, so callers need no check of their own.
  // A length that cannot be read counts as 0, and the empty path is refused.
  std::string Path() {
    const size_t length = static_cast<size_t>(Number(2));
    std::string path(Bytes(length));
    if (!is_host_path(path)) ok_ = false;
    return path;
  }

 private:
  bool Has(size_t count) {
    if (Left() < count) ok_ = false;
    return ok_;
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Two digits make a byte. The length is not written, so the digests must have the 32 or 64 digits
// that the reader's fixed widths expect.
void AppendHex(std::string& out, const std::string& hex) {
  std::string raw(hex.size() / 2, '\0');
  oh::hex_decode(hex.data(), hex.size(), reinterpret_cast<unsigned char*>(raw.data()), raw.size());
  out += raw;
}

void AppendPath(std::string& out, const std::string& path) {
  le::append16(out, static_cast<uint16_t>(path.size()));
  out += path;
}

void AppendSection(std::string& out, uint32_t tag, const std::string& payload) {
  le::append32(out, tag);
  le::append64(out, payload.size());
  out += payload;
}

bool ReadPatch(std::string_view payload, uint64_t target_size, PatchRef& patch) {
  Fields fields(payload);
  patch.source_md5 = fields.Hex(16, true);
  patch.source_size = fields.Number(8);
  patch.patch_size = fields.Number(8);
  patch.patch_sha256 = fields.Hex(32, false);
  patch.path = fields.Path();
  // A patch as large as the file itself saves nothing.
  return fields.AtEnd() && patch.patch_size > 0 && patch.patch_size < target_size;
}

bool ReadChunkMap(std::string_view payload, uint64_t target_size, ChunkMap& map) {
  Fields fields(payload);
  const int avg_log2 = static_cast<int>(fields.Number(1));
  map.params.avg_log2 = avg_log2;
  map.path = fields.Path();
  const uint64_t count = fields.Number(4);
  // All of this comes before the resize, so that memory is taken only for entries that are really
  // there: a count of 3 needs exactly 36 bytes left. The range of avg_log2 also keeps the shift in
  // Max() valid.
  if (!fields.ok() || avg_log2 < kMinAvgLog2 || avg_log2 > kMaxAvgLog2 || count > kMaxChunks ||
      fields.Left() != count * kChunkEntryBytes) {
    return false;
  }
  map.chunks.resize(static_cast<size_t>(count));
  // Cannot overflow: at most 2^19 chunks of at most 2^27 bytes make 2^46.
  uint64_t total = 0;
  for (Chunk& chunk : map.chunks) {
    chunk.length = static_cast<uint32_t>(fields.Number(4));
    chunk.hash = fields.Number(8);
    if (chunk.length == 0 || chunk.length > map.params.Max()) return false;
    total += chunk.length;
  }
  return fields.AtEnd() && total == target_size;
}

}  // namespace

bool is_host_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathBytes || path.front() != '/') return false;
  constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/%";
  if (path.find_first_not_of(kAllowed) != std::string_view::npos) return false;
  // start may equal the size, so that a closing slash counts as an empty segment: "/a/" gives "a",
  // then "" at 3, and is refused. "/" alone fails the same way.
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string write_side_file(const SideFile& side) {
  std::string out(kMagic);
  le::append16(out, kFormatVersion);
  le::append16(out, 0);
  AppendHex(out, side.target_md5);
  le::append64(out, side.target_size);
  // The chunk map counts as one section beside the patches.
  le::append32(out, static_cast<uint32_t>(side.patches.size() + (side.has_chunk_map ? 1 : 0)));
  for (const PatchRef& patch : side.patches) {
    std::string payload;
    AppendHex(payload, patch.source_md5);
    le::append64(payload, patch.source_size);
    le::append64(payload, patch.patch_size);
    AppendHex(payload, patch.patch_sha256);
    AppendPath(payload, patch.path);
    AppendSection(out, kPatchTag, payload);
  }
  if (side.has_chunk_map) {
    const ChunkMap& map = side.chunk_map;
    std::string payload;
    payload.push_back(static_cast<char>(map.params.avg_log2));
    AppendPath(payload, map.path);
    le::append32(payload, static_cast<uint32_t>(map.chunks.size()));
    for (const Chunk& chunk : map.chunks) {
      le::append32(payload, chunk.length);
      le::append64(payload, chunk.hash);
    }
    AppendSection(out, kChunkMapTag, payload);
  }
  return out;
}

// side is reset first and filled along the way, so after false it may hold part of the input and
// is not to be used.
bool read_side_file(std::string_view bytes, SideFile& side) {
  side = SideFile();
  if (bytes.size() > kMaxSideFileBytes) return false;
  Fields fields(bytes);
  if (fields.Bytes(kMagic.size()) != kMagic || fields.Number(2) != kFormatVersion) return false;
  fields.Number(2);
  side.target_md5 = fields.Hex(16, true);
  side.target_size = fields.Number(8);
  const uint64_t sections = fields.Number(4);
  if (!fields.ok() || side.target_size == 0) return false;
  for (uint64_t i = 0; i < sections; ++i) {
    const uint32_t tag = static_cast<uint32_t>(fields.Number(4));
    const uint64_t length = fields.Number(8);
    // Compared at 64 bits, before the length is narrowed to size_t. A huge section count does no
    // harm to the loop's end: each section takes at least 12 bytes, and the reader soon runs out.
    if (!fields.ok() || length > fields.Left()) return false;
    const std::string_view payload = fields.Bytes(static_cast<size_t>(length));
    // The payload has been taken from the reader by now, so a section with another tag is passed
    // over by doing nothing.
    if (tag == kPatchTag) {
      PatchRef patch;
      if (side.patches.size() == kMaxPatches || !ReadPatch(payload, side.target_size, patch)) {
        return false;
      }
      side.patches.push_back(std::move(patch));
    } else if (tag == kChunkMapTag) {
      if (side.has_chunk_map || !ReadChunkMap(payload, side.target_size, side.chunk_map)) {
        return false;
      }
      side.has_chunk_map = true;
    }
  }
  return fields.AtEnd();
}

}  // namespace kx_common::delta
