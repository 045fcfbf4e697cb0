// The Windows error codes the engine reports for failed file and process operations. The host
// reports failure without a reason, so the code is chosen from what can be seen afterwards.
#pragma once

#include <string>

namespace launcher_core {

inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidData = 13;
inline constexpr int kErrorCrc = 23;
inline constexpr int kErrorDiskFull = 112;
inline constexpr int kErrorFilenameExcedRange = 206;
inline constexpr int kErrorFileTooLarge = 223;

// For a failed copy from one file to another, or (to empty) a failed start of a program file.
int file_error_code(const std::wstring& from, const std::wstring& to = std::wstring());

}  // namespace launcher_core
