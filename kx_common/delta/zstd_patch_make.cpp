// Making patches, for the publisher: a file of its own, so that programs which only apply patches
// do not carry zstd's compressor.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getCParams
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>

#include "kx_common/delta/zstd_patch.h"

namespace kx_common::delta {
namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

bool Ok(size_t code) {
  return !ZSTD_isError(code);
}

}  // namespace

std::string make_patch(std::string_view source, std::string_view target, int level) {
  if (source.size() > kMaxPatchedFileBytes || target.size() > kMaxPatchedFileBytes) return {};
  const std::unique_ptr<ZSTD_CCtx, CCtxFree> context(ZSTD_createCCtx());
  if (!context) return {};
  ZSTD_CCtx* c = context.get();
  // As `zstd --patch-from` does: a window over the larger version, and long-distance matching
  // when that window is longer than the level's match finder reaches.
  const int window_log =
      std::max<int>(ZSTD_WINDOWLOG_MIN, std::bit_width(std::max(source.size(), target.size())));
  const ZSTD_compressionParameters params = ZSTD_getCParams(level, target.size(), source.size());
  const int cycle_log = static_cast<int>(params.chainLog) - (params.strategy >= ZSTD_btlazy2);
  std::string patch(ZSTD_compressBound(target.size()), '\0');
  const bool set = Ok(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level)) &&
                   Ok(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, window_log)) &&
                   Ok(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching,
                                             window_log > cycle_log ? 1 : 0)) &&
                   Ok(ZSTD_CCtx_setPledgedSrcSize(c, target.size())) &&
                   Ok(ZSTD_CCtx_refPrefix(c, source.data(), source.size()));
  if (!set) return {};
  const size_t size = ZSTD_compress2(c, patch.data(), patch.size(), target.data(), target.size());
  if (!Ok(size)) return {};
  patch.resize(size);
  return patch;
}

}  // namespace kx_common::delta
