// Shell links read back with lnkinfo (Debian liblnk-utils), an outside reader of the format.
#pragma once

#include <filesystem>
#include <string>

namespace kx_test {

// lnkinfo's whole output for the link file, its error text included.
std::string LnkInfo(const std::filesystem::path& link);
// A "Name<tabs>: value" line of that output; "" when the line is absent.
std::string LnkField(const std::string& info, const std::string& name);

}  // namespace kx_test
