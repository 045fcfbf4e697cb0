// A package of the update list: a zip archive of release files under their relative names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "release_files.h"

namespace publish {

// False with a message when the archive cannot be written completely.
bool write_package(const std::filesystem::path& archive, const std::vector<ReleaseFile>& files,
                   std::string& error);

}  // namespace publish
