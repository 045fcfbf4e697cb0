// A temporary file as a killed process leaves it: made by the host's own naming in a child
// process that then ends.
#pragma once

#include <filesystem>

namespace kx_test {

// Writes the temporary that a replacement of target would use, from a process that has ended
// when this returns; its path, or an empty path when that failed.
std::filesystem::path WriteStaleTemporary(const std::filesystem::path& target);

}  // namespace kx_test
