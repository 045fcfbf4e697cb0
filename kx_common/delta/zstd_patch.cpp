#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_d_stableOutBuffer
#include "kx_common/delta/zstd_patch.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "host/fs.h"
#include "host/mapped_file.h"
#include "kx_common/delta/chunker.h"

namespace kx_common::delta {
namespace {

struct DCtxFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The window that covers versions up to the patch limit.
constexpr int kWindowLogMax = std::bit_width(kMaxPatchedFileBytes);
static_assert(kWindowLogMax <= ZSTD_WINDOWLOG_LIMIT_DEFAULT);

bool Ok(size_t code) {
  return !ZSTD_isError(code);
}

}  // namespace

bool apply_patch(host::MappedFile& source, const std::wstring& patch_path,
                 host::MappedFile& target) {
  host::FileReader patch;
  const std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
  if (!patch.Open(patch_path) || !context || target.mutable_data() == nullptr) return false;
  ZSTD_DCtx* d = context.get();
  // Written straight into the mapped file: the decoder keeps no window of its own.
  const bool set = Ok(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, kWindowLogMax)) &&
                   Ok(ZSTD_DCtx_setParameter(d, ZSTD_d_stableOutBuffer, 1)) &&
                   Ok(ZSTD_DCtx_refPrefix(d, source.data(), source.size()));
  if (!set) return false;
  std::vector<char> block(ZSTD_DStreamInSize());
  ZSTD_inBuffer in{block.data(), 0, 0};
  ZSTD_outBuffer out{target.mutable_data(), target.size(), 0};
  uint64_t read = 0;
  size_t released = 0;
  for (;;) {
    if (in.pos == in.size) {
      const int64_t got = patch.ReadAt(read, block.data(), block.size());
      if (got < 0) return false;
      if (got == 0) return false;  // the frame did not end
      read += static_cast<uint64_t>(got);
      in = {block.data(), static_cast<size_t>(got), 0};
    }
    const size_t in_before = in.pos;
    const size_t out_before = out.pos;
    const size_t hint = ZSTD_decompressStream(d, &out, &in);
    if (!Ok(hint)) return false;
    if (hint == 0) break;  // the frame ended
    // A decoder that neither takes input nor gives output would turn here for ever.
    if (in.pos == in_before && out.pos == out_before) return false;
    if (out.pos - released >= kMappedStepBytes) {
      target.Release(released, out.pos - released);
      source.Release(0, source.size());
      released = out.pos;
    }
  }
  // One frame, the whole patch, exactly the file.
  return out.pos == out.size && in.pos == in.size && patch.ReadAt(read, block.data(), 1) == 0;
}

}  // namespace kx_common::delta
