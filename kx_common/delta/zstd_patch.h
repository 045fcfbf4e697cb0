// zstd patches (the new version of a file compressed with an earlier version as its prefix, as
// `zstd --patch-from` makes them). The one module that speaks to libzstd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {
class MappedFile;
}

namespace kx_common::delta {

// Patches are made between versions of at most this size. A patch's window must reach over the
// whole earlier version, and at 64 MiB it is 2^27 bytes, the largest that zstd decoders accept by
// default; the publisher's cost then stays within a few hundred MiB and a few minutes. Larger
// files go by their chunk maps.
inline constexpr uint64_t kMaxPatchedFileBytes = uint64_t{64} << 20;

// The patch that makes target from source at the zstd level given; "" on failure.
std::string make_patch(std::string_view source, std::string_view target, int level);

// Writes into target, mapped at the patched file's exact size, what the patch file makes of
// source. False for anything but one zstd frame, read to its last byte, that makes exactly
// target's size; memory stays at the decoder's few hundred KiB and the pages being worked on.
bool apply_patch(host::MappedFile& source, const std::wstring& patch_path,
                 host::MappedFile& target);

}  // namespace kx_common::delta
