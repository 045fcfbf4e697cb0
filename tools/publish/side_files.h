// Side files of a release (see kx_common/delta/side_file.h): for each listed file, zstd patches
// from its versions in the last three earlier releases of the releases folder, and a chunk map
// when it is 4 MiB or larger. Patches are files of their own, named by the two versions' MD5s.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "release_files.h"
#include "update_list.h"

namespace publish {

inline constexpr int kPatchedReleases = 3;
inline constexpr uint64_t kChunkMapMinBytes = uint64_t{4} << 20;

// Writes the side files of files (all of one type) below staging/delta/, for a release at base
// ("https://host/releases/N/") whose earlier releases lie in root/releases/. Every patch is
// applied again to the earlier version and checked before it is kept. Adds each side file to
// sides by type and name. False with a message on a failure.
bool write_side_files(const std::filesystem::path& root, int version, const std::string& base,
                      const std::filesystem::path& staging, const std::vector<ReleaseFile>& files,
                      std::map<std::string, SideFileRef>& sides, std::string& error);

// Gives the entries the side files written for them.
void attach_side_files(std::vector<ListEntry>& entries,
                       const std::map<std::string, SideFileRef>& sides);

}  // namespace publish
