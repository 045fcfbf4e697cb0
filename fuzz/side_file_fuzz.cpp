// Side files: any bytes through the reader. One that reads is planned against the installed file
// as the worker plans it: what is copied lies inside the installed file, what is fetched inside
// the new one, and a side file written again reads back the same.
#include <string>
#include <string_view>

#include "fuzz/delta_fixture.h"
#include "fuzz/fuzz_target.h"
#include "kx_common/delta/chunk_plan.h"
#include "kx_common/delta/side_file.h"

namespace delta = kx_common::delta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  delta::SideFile side;
  if (!delta::read_side_file(bytes, side)) return 0;
  fuzz_check(side.target_size > 0 && side.patches.size() <= delta::kMaxPatches);
  for (const delta::PatchRef& patch : side.patches) {
    fuzz_check(patch.patch_size < side.target_size && delta::is_host_path(patch.path));
  }
  delta::SideFile again;
  fuzz_check(delta::read_side_file(delta::write_side_file(side), again));
  fuzz_check(delta::write_side_file(again) == delta::write_side_file(side));
  if (!side.has_chunk_map) return 0;

  const delta::ChunkMap& map = side.chunk_map;
  const std::vector<int64_t> local = delta::locate_chunks(map, fuzz_installed_file().wstring());
  fuzz_check(local.size() == map.chunks.size());
  const uint64_t installed_size = fuzz_earlier_version().size();
  uint64_t missing = 0;
  for (size_t i = 0; i < local.size(); ++i) {
    if (local[i] < 0) {
      missing += map.chunks[i].length;
    } else {
      fuzz_check(static_cast<uint64_t>(local[i]) + map.chunks[i].length <= installed_size);
    }
  }
  uint64_t fetched = 0;
  for (const delta::FetchRange& range : delta::ranges_to_fetch(map, local, 1 << 20)) {
    fuzz_check(range.first < range.end && range.end <= map.chunks.size());
    fuzz_check(range.length > 0 && range.offset + range.length <= side.target_size);
    fetched += range.length;
  }
  fuzz_check(fetched == missing);
  return 0;
}
