// Shell links read back with lnkinfo (Debian liblnk-utils), an outside reader of the format; on
// Windows with the system's own reader, IShellLinkW (lnk_info_win.cpp), in the same shape.
#pragma once

#include <filesystem>
#include <string>

namespace kx_test {

// lnkinfo's whole output for the link file, its error text included; narrow texts of the link are
// read in this code page (lnkinfo's -c, as "windows-936") when one is given.
std::string LnkInfo(const std::filesystem::path& link, const std::string& codepage = {});
// A "Name<tabs>: value" line of that output; "" when the line is absent.
std::string LnkField(const std::string& info, const std::string& name);

}  // namespace kx_test
