// Paths of the host. Paths are wide text; the separator here is "/". Names that arrive from
// outside (update lists, archives, staging folders) may use "\" or "/" and are checked before use.
#pragma once

#include <string>
#include <string_view>

namespace host {

inline constexpr wchar_t kPathSeparator = L'/';

// The program's own file (/proc/self/exe, without the kernel's " (deleted)" suffix), its folder
// (no trailing separator) and its file name.
std::wstring exe_path();
std::wstring exe_dir();
std::wstring exe_name();

// Appends a relative name to a folder with one separator; "\" in the name becomes "/".
// join(L"/opt/app", L"Config\\Config.ini") == L"/opt/app/Config/Config.ini".
std::wstring join(std::wstring_view folder, std::wstring_view name);

// Where the last component of a path begins: the position of the separator before it, npos when
// there is none. In an absolute path of this host only "/" separates, because "\" is an ordinary
// character of file names here and the installation's own folder may hold one. In a relative name
// from outside "\" separates as on Windows: the last "\", or the last "/" when there is none.
size_t last_separator(std::wstring_view path);
size_t last_separator(std::string_view path);

// Normalises an outside relative name: "\" and "/" both separate, empty and "." components are
// dropped. Returns "" (refused) for an absolute name, a drive letter ("C:"), a ".." component,
// a name with no component left, and for a component Windows cannot hold under that name on
// either platform: a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, also
// with an extension: "nul.txt"), a trailing "." or blank, one of < > : " | ? * or a control
// character.
std::wstring sanitize_relative(std::wstring_view name);

// Windows compares file names without case. Resolves each component of an absolute path (split
// at "/" alone, see last_separator) or of a relative name (split at "/" and "\"): the
// exact spelling when it exists, else an existing entry that differs only in case, else the name
// as given (so new entries are created under the existing spelling of their parents).
std::wstring resolve_case(std::wstring_view path);

// resolve_case, then converted to the narrow form system calls take.
std::string native_path(std::wstring_view path);

}  // namespace host
