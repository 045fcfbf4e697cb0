// Paths of the host. Paths are wide text; the separator is "/" on Linux and "\" on Windows. Names
// that arrive from outside (update lists, archives, staging folders) may use "\" or "/" and are
// checked before use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
#else
inline constexpr wchar_t kPathSeparator = L'/';
#endif

// The program's own file (/proc/self/exe without the kernel's " (deleted)" suffix; on Windows the
// module's file name), its folder (no trailing separator) and its file name.
std::wstring exe_path();
std::wstring exe_dir();
std::wstring exe_name();

// Appends a relative name to a folder with one separator; either separator in the name becomes
// the host's. join(L"/opt/app", L"Config\\Config.ini") == L"/opt/app/Config/Config.ini".
std::wstring join(std::wstring_view folder, std::wstring_view name);

// Whether the path is absolute: "/..." on Linux; "C:\...", "\\server\..." or "\..." on Windows.
bool is_absolute_path(std::wstring_view path);

// Where the last component of a path begins: the position of the separator before it, npos when
// there is none. In an absolute Linux path only "/" separates, because "\" is an ordinary
// character of file names there and the installation's own folder may hold one. In a relative name
// from outside "\" separates as on Windows: the last "\", or the last "/" when there is none. On
// Windows, whose file systems take both anywhere, the last of either.
size_t last_separator(std::wstring_view path);
size_t last_separator(std::string_view path);

// The components of a path, split at its separators (see last_separator); empty ones dropped.
std::vector<std::wstring_view> path_components(std::wstring_view path);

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
// as given (so new entries are created under the existing spelling of their parents). On Windows,
// whose file systems do this themselves, the path as given.
std::wstring resolve_case(std::wstring_view path);

// resolve_case, then converted to the narrow form that file names take in the C library here and
// in libraries (UTF-8; on Windows, libcurl built for wide calls converts it back).
std::string native_path(std::wstring_view path);

}  // namespace host
