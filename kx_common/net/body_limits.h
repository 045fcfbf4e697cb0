// The largest bodies the launcher accepts from outside. Real answers and lists stay far below;
// anything larger is refused before it is parsed, so a broken or hostile server can cost neither
// minutes nor gigabytes.
#pragma once

#include <cstddef>

namespace kx_common::net {

// Answers of the service API: the update check and the channel package configuration.
inline constexpr size_t kMaxAnswerBytes = size_t{1} << 20;
// Update lists: about 130,000 entries of a usual size.
inline constexpr size_t kMaxListBytes = size_t{16} << 20;

}  // namespace kx_common::net
