// Version resources in the VS_VERSIONINFO layout: read from the ".kx_version" section of an ELF
// file (our own executables, see cmake/VersionInfo.cmake) or from the RT_VERSION resource of a PE
// file, and queried like VerQueryValueW.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The whole VS_VERSIONINFO block of a file; "" when the file has none or cannot be read.
std::string get_file_version_info(std::wstring_view path);

// The raw value bytes of a sub-block: "\\" gives the 52-byte VS_FIXEDFILEINFO (nullopt when the
// block has no fixed part), "\\VarFileInfo\\Translation" the array of (language, code page) 16-bit
// pairs, "\\StringFileInfo\\<block>\\<name>" the UTF-16LE text without its terminator.
std::optional<std::string> ver_query_value(std::string_view block, std::wstring_view sub_block);

}  // namespace host
