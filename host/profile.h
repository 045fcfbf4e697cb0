// Profile (INI) files with the rules of the Windows profile-string functions: sections and keys
// compare without case, a missing file or key gives the default, values are trimmed and lose one
// pair of surrounding quotes, a value longer than the buffer less one unit is cut, the first of
// duplicate keys wins and of a repeated section only the first is read and written. Files are read
// as UTF-16LE or UTF-8 by their BOM, else UTF-8, else GB18030. Writes keep the file's encoding,
// comments and every other line, replace the file atomically and hold an advisory lock around the
// read-modify-write so concurrent writers lose nothing.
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
// GetPrivateProfileIntW: an optional sign and the leading decimal digits; the default when the key
// is missing or empty, 0 when the value starts with no digit.
int read_int(std::wstring_view file, std::wstring_view section, std::wstring_view key,
             int default_value);
// WritePrivateProfileStringW: creates the file, section and key as needed (not the folder).
// False for a section, key or value that one profile line cannot carry (line breaks, "]" in a
// section, "=" in a key) and for an existing file in no readable encoding, which is left alone.
bool write_string(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                  std::wstring_view value);
// Removes a whole section with its keys (WritePrivateProfileStringW with a null key), every
// repetition of it included; true also when there was nothing to remove.
bool delete_section(std::wstring_view file, std::wstring_view section);

}  // namespace host::profile
