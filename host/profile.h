// Profile (INI) files with the rules of the Windows profile-string functions: sections and keys
// compare without case, a missing file or key gives the default, values are trimmed and lose one
// pair of surrounding quotes, a value longer than the buffer less one unit is cut, the first of
// duplicate keys wins. Files are read as UTF-16LE or UTF-8 by their BOM, else UTF-8, else GB18030.
// Writes keep the file's encoding, comments and every other line, replace the file atomically and
// hold an advisory lock around the read-modify-write so concurrent writers lose nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::profile {

// GetPrivateProfileStringW: buffer_units counts UTF-16 units, terminator included.
std::wstring read_string(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                         std::wstring_view default_value, size_t buffer_units);
// GetPrivateProfileStringA: the value in the host code page, buffer_bytes counts bytes.
std::string read_string_narrow(std::wstring_view file, std::wstring_view section,
                               std::wstring_view key, std::string_view default_value,
                               size_t buffer_bytes);
// GetPrivateProfileIntW: leading decimal digits with an optional sign, default when none.
int read_int(std::wstring_view file, std::wstring_view section, std::wstring_view key,
             int default_value);
// WritePrivateProfileStringW: creates the file, section and key as needed.
bool write_string(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                  std::wstring_view value);
// Removes a whole section with its keys (WritePrivateProfileStringW with a null key).
bool delete_section(std::wstring_view file, std::wstring_view section);

}  // namespace host::profile
