// Delta formats: content-defined chunks that survive inserts, side files that read back as written
// and refuse what is malformed, zstd patches applied into mapped files, and the plan of which
// chunks an installed file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/fs.h"
#include "host/mapped_file.h"
#include "kx_common/delta/chunk_plan.h"
#include "kx_common/delta/chunker.h"
#include "kx_common/delta/side_file.h"
#include "kx_common/delta/zstd_patch.h"
#include "support/temp_dir.h"

namespace {

namespace delta = kx_common::delta;

// The standard fixes the output of mt19937_64, so a seed gives the same bytes on every run and the
// size limits below stay repeatable. Each byte is the low eight bits of one draw.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// One chunk as the chunker reports it, with its offset counted from the start of the file.
struct Cut {
  uint64_t offset;
  uint32_t length;
  uint64_t hash;
};

// The chunker reads from a path, so the bytes go through a file in the temporary directory. A
// failed run is recorded as a test failure, yet the cuts collected so far are still returned.
std::vector<Cut> Chunks(const kx_test::TempDir& dir, const std::string& name,
                        const std::string& bytes, const delta::ChunkParams& params) {
  std::vector<Cut> cuts;
  EXPECT_TRUE(delta::chunk_file(dir.Write(name, bytes).wstring(), params,
                                [&](uint64_t offset, uint32_t length, uint64_t hash) {
                                  cuts.push_back({offset, length, hash});
                                }));
  return cuts;
}

// The insert shifts everything after offset 100,000 by 17 bytes. Blocks of a fixed size would all
// differ from there on; cuts chosen by content have to line up again soon after it.
TEST(Chunker, CutsFollowTheContentAcrossAnInsert) {
  kx_test::TempDir dir;
  const delta::ChunkParams params = delta::chunk_params_for(4 << 20);
  ASSERT_EQ(params.avg_log2, 13);
  const std::string old_bytes = RandomBytes(4 << 20, 1);
  std::string new_bytes = old_bytes;
  new_bytes.insert(100000, "seventeen bytes!!");
  const std::vector<Cut> before = Chunks(dir, "old", old_bytes, params);
  const std::vector<Cut> after = Chunks(dir, "new", new_bytes, params);

  // The running total is the offset the next chunk must have, which rules out gaps and overlaps.
  // After the loop it must equal the file size.
  uint64_t total = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].offset, total);
    // The last chunk ends where the file ends, so it may be shorter than the minimum and is left
    // out of the length checks.
    if (i + 1 < before.size()) {
      EXPECT_GE(before[i].length, params.Min());
      EXPECT_LE(before[i].length, params.Max());
    }
    EXPECT_EQ(before[i].hash, delta::chunk_hash(Bytes(old_bytes) + total, before[i].length));
    total += before[i].length;
  }
  EXPECT_EQ(total, old_bytes.size());
  // About 8 KiB on average.
  const double average = static_cast<double>(total) / static_cast<double>(before.size());
  // The 4 MiB file would make 512 chunks of 8,192 bytes; these two limits admit roughly 350 to 699
  // chunks.
  EXPECT_GT(average, 6000);
  EXPECT_LT(average, 12000);

  // Only the chunks around the insert are new.
  std::vector<uint64_t> old_hashes;
  for (const Cut& cut : before) old_hashes.push_back(cut.hash);
  std::sort(old_hashes.begin(), old_hashes.end());
  size_t changed = 0;
  for (const Cut& cut : after) {
    // Compares by hash and not by offset, since an unchanged chunk behind the insert has moved.
    // The negated result adds 1 for a chunk the old file lacks.
    changed += !std::binary_search(old_hashes.begin(), old_hashes.end(), cut.hash);
  }
  EXPECT_GE(changed, 1u);
  EXPECT_LE(changed, 3u);
}

// The expected values keep a file at 65,536 average chunks or fewer: 512 MiB at 8 KiB is exactly
// that many, and one byte more moves to 16 KiB. 3 GiB needs 64 KiB, since 32 KiB would give
// 98,304. The last size would need an exponent of 34 and gets the upper limit instead.
TEST(Chunker, AverageGrowsAboveHalfAGibibyte) {
  const struct {
    uint64_t size;
    int avg_log2;
  } cases[] = {{1, 13},
               {uint64_t{512} << 20, 13},
               {(uint64_t{512} << 20) + 1, 14},
               {uint64_t{1} << 30, 14},
               {uint64_t{3} << 30, 16},
               {uint64_t{1} << 40, 24},
               {uint64_t{1} << 50, delta::kMaxAvgLog2}};
  for (const auto& c : cases) {
    EXPECT_EQ(delta::chunk_params_for(c.size).avg_log2, c.avg_log2) << c.size;
  }
}

// A valid description that the tests below alter one rule at a time. The chunk lengths 10,000 +
// 16,000 + 4,000 add up to the target size of 30,000, and the patch is smaller than the target.
// Changing a number here can make a malformed case fail for a different reason than the one it
// names.
delta::SideFile SampleSideFile() {
  delta::SideFile side;
  side.target_md5 = "0123456789ABCDEF0123456789ABCDEF";
  side.target_size = 30000;
  side.patches.push_back({"FEDCBA9876543210FEDCBA9876543210", 29000, 1200, std::string(64, 'a'),
                          "/releases/1143/delta/patches/x.zst"});
  side.has_chunk_map = true;
  side.chunk_map.path = "/releases/1143/files/data/%E6%96%87.bin";
  side.chunk_map.chunks = {{10000, 1}, {16000, 2}, {4000, 3}};
  return side;
}

TEST(SideFile, ReadsBackAsWritten) {
  const delta::SideFile side = SampleSideFile();
  delta::SideFile read;
  ASSERT_TRUE(delta::read_side_file(delta::write_side_file(side), read));
  EXPECT_EQ(read.target_md5, side.target_md5);
  EXPECT_EQ(read.target_size, side.target_size);
  ASSERT_EQ(read.patches.size(), 1u);
  EXPECT_EQ(read.patches[0].source_md5, side.patches[0].source_md5);
  EXPECT_EQ(read.patches[0].source_size, 29000u);
  EXPECT_EQ(read.patches[0].patch_size, 1200u);
  EXPECT_EQ(read.patches[0].patch_sha256, side.patches[0].patch_sha256);
  EXPECT_EQ(read.patches[0].path, side.patches[0].path);
  ASSERT_TRUE(read.has_chunk_map);
  // The sample never sets the average, so 13 is the default carried through the file.
  EXPECT_EQ(read.chunk_map.params.avg_log2, 13);
  EXPECT_EQ(read.chunk_map.path, side.chunk_map.path);
  ASSERT_EQ(read.chunk_map.chunks.size(), 3u);
  EXPECT_EQ(read.chunk_map.chunks[1].length, 16000u);
  EXPECT_EQ(read.chunk_map.chunks[2].hash, 3u);

  // A section of a kind this reader does not know is passed over.
  std::string later = delta::write_side_file(side);
  // Raises the low byte of the section count from 2 to 3, to match the section appended next.
  later[36] = 3;
  // Four bytes of tag, eight of length with the low byte first, then the two payload bytes "ok".
  // The explicit 14 is needed because the literal contains zero bytes, where a plain conversion
  // would stop.
  later += std::string("\x09\0\0\0\x02\0\0\0\0\0\0\0ok", 14);
  // Reads into the object already filled above, so the counts after it also show that a second
  // read replaces the lists and does not add to them.
  ASSERT_TRUE(delta::read_side_file(later, read));
  EXPECT_EQ(read.patches.size(), 1u);
  EXPECT_EQ(read.chunk_map.chunks.size(), 3u);
}

// The sample without its patch, with its chunk map section twice.
std::string TwoChunkMaps() {
  delta::SideFile side = SampleSideFile();
  side.patches.clear();
  std::string bytes = delta::write_side_file(side);
  // The header ends at offset 40, so what is appended below is the whole section with its tag and
  // length. The count has to say 2, or the copy would be refused as surplus bytes and not as a
  // second map.
  bytes[36] = 2;
  return bytes + bytes.substr(40);
}

// Offsets in the sample's bytes: magic 0, version 8, target size 28, section count 36, the patch
// section's tag 40 and length 44, its payload 52 (patch size at 52 + 24).
TEST(SideFile, RefusesWhatIsMalformed) {
  const std::string good = delta::write_side_file(SampleSideFile());
  // Works on a copy, so each case differs from the good bytes in a single place.
  const auto with_byte = [&](size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // Takes the sample by value, changes it and encodes the result. The lengths and counts in the
  // bytes then agree with each other, and what is wrong lies in the content alone.
  const auto with = [](delta::SideFile side, auto change) {
    change(side);
    return delta::write_side_file(side);
  };
  // Cases edited as bytes test the framing, those changed before writing test the values. Offset
  // 51 is the highest byte of the patch section's eight-byte length, so a 1 there claims 2^56
  // bytes more than before. That also exercises the bounds check with a number far beyond any real
  // file.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another magic", with_byte(0, 'k')},
      {"a later format", with_byte(8, 2)},
      {"truncated by one byte", good.substr(0, good.size() - 1)},
      {"a byte too many", good + "x"},
      {"one section fewer than counted", with_byte(36, 3)},
      {"a section longer than the file", with_byte(51, 1)},
      {"a patch as large as the file",
       with(SampleSideFile(), [](delta::SideFile& s) { s.patches[0].patch_size = 30000; })},
      {"chunks that do not add up",
       with(SampleSideFile(), [](delta::SideFile& s) { s.chunk_map.chunks[0].length--; })},
      {"a chunk above the longest", with(SampleSideFile(),
                                         [](delta::SideFile& s) {
                                           s.chunk_map.chunks = {{70000, 1}};
                                           // The target size follows the chunk, so the lengths
                                           // still add up and the limit on a single chunk is what
                                           // has to refuse it.
                                           s.target_size = 70000;
                                         })},
      {"an empty chunk", with(SampleSideFile(),
                              [](delta::SideFile& s) {
                                // A length of zero leaves the sum at 30,000, so adding up the
                                // lengths cannot catch this one.
                                s.chunk_map.chunks.push_back({0, 4});
                              })},
      {"an average outside the range",
       with(SampleSideFile(), [](delta::SideFile& s) { s.chunk_map.params.avg_log2 = 12; })},
      {"two chunk maps", TwoChunkMaps()},
      {"a relative path",
       with(SampleSideFile(), [](delta::SideFile& s) { s.patches[0].path = "x.zst"; })},
      {"a dot segment",
       with(SampleSideFile(), [](delta::SideFile& s) { s.chunk_map.path = "/releases/../x"; })},
      {"an empty segment",
       with(SampleSideFile(), [](delta::SideFile& s) { s.chunk_map.path = "//evil.example/x"; })},
      {"a query", with(SampleSideFile(), [](delta::SideFile& s) { s.patches[0].path = "/x?y"; })},
      {"too many patches",
       with(SampleSideFile(),
            [](delta::SideFile& s) { s.patches.resize(delta::kMaxPatches + 1, s.patches[0]); })},
  };
  for (const auto& c : cases) {
    // A fresh object for each case, so nothing carries over from one refusal to the next.
    delta::SideFile read;
    EXPECT_FALSE(delta::read_side_file(c.bytes, read)) << c.what;
  }
}

// Applies the patch to source into a new file of target_size, as the worker does; the bytes
// made, or nothing when the patch was refused.
std::optional<std::string> Apply(const kx_test::TempDir& dir, const std::string& source,
                                 const std::string& patch, size_t target_size) {
  host::MappedFile old_file;
  host::MappedFile new_file;
  const std::wstring made = (dir.path() / "made").wstring();
  EXPECT_TRUE(old_file.OpenRead(dir.Write("source", source).wstring()));
  // The new file gets its full size before the patch is applied, so the patch has to fill a
  // mapping of fixed length and cannot grow it.
  EXPECT_TRUE(new_file.Create(made, target_size));
  const bool applied = delta::apply_patch(old_file, dir.Write("patch", patch).wstring(), new_file);
  // Closed before the early return and before the bytes are read back, so a refused patch does not
  // leave the file mapped when the next case creates it again under the same name.
  EXPECT_TRUE(new_file.Close());
  if (!applied) return std::nullopt;
  return dir.Read("made");
}

// An earlier version and the next one: records changed, one inserted, one removed.
struct Versions {
  // Initialised before the constructor body runs, which then copies and edits it.
  std::string old_bytes = RandomBytes(300000, 2);
  std::string new_bytes;
  Versions() {
    new_bytes = old_bytes;
    new_bytes.replace(50000, 2000, RandomBytes(2000, 3));
    new_bytes.insert(120000, RandomBytes(5000, 4));
    // Offsets refer to the text as edited so far: after the 5,000-byte insert, 200,000 here is
    // 195,000 in the old bytes. The new version ends up at 300,000 + 5,000 - 7,000 = 298,000
    // bytes.
    new_bytes.erase(200000, 7000);
  }
};

TEST(ZstdPatch, MakesTheNewVersionFromTheEarlierOne) {
  kx_test::TempDir dir;
  const Versions v;
  // The new version holds 2,000 + 5,000 = 7,000 random bytes that the old one lacks. The limit of
  // 10,000 leaves about 3,000 for references into the old file and for framing.
  const std::string patch = delta::make_patch(v.old_bytes, v.new_bytes, 19);
  ASSERT_FALSE(patch.empty());
  // Random bytes do not compress: a small patch is one that takes the rest from the old file.
  EXPECT_LT(patch.size(), 10000u);
  EXPECT_EQ(Apply(dir, v.old_bytes, patch, v.new_bytes.size()), v.new_bytes);
  // From nothing the patch carries the whole file.
  const std::string whole = delta::make_patch("", v.new_bytes, 3);
  // An empty source file must still open and map, since this goes through the same steps as a real
  // patch.
  EXPECT_EQ(Apply(dir, "", whole, v.new_bytes.size()), v.new_bytes);
}

TEST(ZstdPatch, RefusesPatchesThatDoNotMakeExactlyTheFile) {
  kx_test::TempDir dir;
  const Versions v;
  const std::string patch = delta::make_patch(v.old_bytes, v.new_bytes, 3);
  ASSERT_FALSE(patch.empty());
  const size_t size = v.new_bytes.size();
  // The patch must be a single complete frame with nothing after it, and its output must match the
  // target size exactly. The last byte alone is cut off in the first case, when nearly all of the
  // output could already be written. The two size cases use an intact patch, so neither a short
  // nor a long result may pass.
  const struct {
    const char* what;
    std::string patch;
    size_t target_size;
  } cases[] = {
      {"truncated", patch.substr(0, patch.size() - 1), size},
      {"cut in half", patch.substr(0, patch.size() / 2), size},
      {"a byte after the frame", patch + "x", size},
      {"two frames", patch + patch, size},
      {"a file one byte shorter", patch, size - 1},
      {"a file one byte longer", patch, size + 1},
      {"no zstd frame", std::string(1000, 'x'), size},
      {"empty", "", size},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(dir, v.old_bytes, c.patch, c.target_size), std::nullopt) << c.what;
  }
}

// Builds the chunk map from the new file, looks its chunks up in the old one and plans the
// download of the rest. Chunks behind the 100-byte insert sit at other offsets in the two files,
// so they are found only if the search goes by content.
TEST(ChunkPlan, InstalledChunksAreFoundAndTheRestJoinedIntoRanges) {
  kx_test::TempDir dir;
  const std::string old_bytes = RandomBytes(1 << 20, 5);
  std::string new_bytes = old_bytes;
  new_bytes.replace(300000, 40000, RandomBytes(40000, 6));
  new_bytes.insert(700000, RandomBytes(100, 7));
  delta::ChunkMap map;
  map.params = delta::chunk_params_for(new_bytes.size());
  ASSERT_TRUE(delta::chunk_file(dir.Write("new", new_bytes).wstring(), map.params,
                                [&](uint64_t, uint32_t length, uint64_t hash) {
                                  map.chunks.push_back({length, hash});
                                }));
  // One entry for each chunk of the map, in the same order: the offset in the old file, or a
  // negative number when the chunk is not there.
  const std::vector<int64_t> local =
      delta::locate_chunks(map, dir.Write("old", old_bytes).wstring());
  ASSERT_EQ(local.size(), map.chunks.size());
  // The map stores lengths without offsets, so the position in the new file is summed up along the
  // way.
  uint64_t offset = 0;
  uint64_t missing = 0;
  for (size_t i = 0; i < map.chunks.size(); ++i) {
    const uint32_t length = map.chunks[i].length;
    if (local[i] >= 0) {
      // Compares the bytes themselves, so a matching hash at a wrong offset would still fail.
      EXPECT_EQ(std::memcmp(old_bytes.data() + local[i], new_bytes.data() + offset, length), 0);
    } else {
      missing += length;
    }
    offset += length;
  }
  // The changed 40,100 bytes and the chunks they touch, nothing more.
  EXPECT_GE(missing, 40100u);
  EXPECT_LE(missing, 40100u + 4 * map.params.Max());

  const uint64_t max_bytes = 20000;
  const std::vector<delta::FetchRange> ranges = delta::ranges_to_fetch(map, local, max_bytes);
  uint64_t in_ranges = 0;
  for (const delta::FetchRange& range : ranges) {
    uint64_t length = 0;
    // A range covers the chunks from first up to but not including end, and may not take in one
    // that is already installed.
    for (size_t i = range.first; i < range.end; ++i) {
      EXPECT_LT(local[i], 0);
      length += map.chunks[i].length;
    }
    EXPECT_EQ(range.length, length);
    // Chunks are not split, so a chunk longer than the limit is allowed a range of its own.
    EXPECT_TRUE(range.length <= max_bytes || range.end == range.first + 1);
    in_ranges += range.length;
  }
  // Joining may neither drop missing bytes nor fetch more than are missing.
  EXPECT_EQ(in_ranges, missing);
  // Neighbours share a range: the 40,000 changed bytes take a few ranges, not a chunk each.
  EXPECT_LT(ranges.size(), 8u);

  // With an identical file every chunk is found and nothing is left to fetch.
  EXPECT_TRUE(delta::ranges_to_fetch(
                  map, delta::locate_chunks(map, dir.Write("same", new_bytes).wstring()), max_bytes)
                  .empty());
  // A file that cannot be opened gives an empty list, not a negative entry for each chunk. Its
  // size then differs from that of the map, so a caller must check before indexing the two
  // together.
  EXPECT_TRUE(delta::locate_chunks(map, (dir.path() / "missing").wstring()).empty());
}

}  // namespace
