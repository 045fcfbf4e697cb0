/*
 * Extracts update packages and reports the outcome as a Windows error code. UnzipPackage and
 * extract_zip both go through install_package, which sets the expansion limits, runs the
 * extraction and maps its result with error_code; they differ in the size that bounds the archive.
 */
#include "launcher_core/package.h"

#include <algorithm>

#include "host/fs.h"
#include "kx_common/other/zip_entries.h"
#include "launcher_core/launcher_core.h"
#include "launcher_core/windows_errors.h"

namespace launcher_core {

namespace {

namespace oh = kx_common::other_helper;

// Real products expand two to five times; a deflate stream can reach a thousand.
constexpr uint64_t kPackageRatio = 100;
// The floor keeps small packages usable: 100 KiB times 100 would allow under 10 MiB, so 64 MiB
// applies.
constexpr uint64_t kPackageFloorBytes = uint64_t{64} << 20;

int error_code(oh::ZipResult result) {
  switch (result) {
    case oh::ZipResult::kDone:
      return 0;
    case oh::ZipResult::kNoArchive:
      return kErrorInvalidData;
    case oh::ZipResult::kRefused:
      return kErrorFileTooLarge;
    case oh::ZipResult::kDamaged:
      return kErrorCrc;
    case oh::ZipResult::kDiskFull:
      return kErrorDiskFull;
    case oh::ZipResult::kWriteFailed:
      break;
  }
  // Failed writes and any result not listed above end here, so an unknown result is never taken
  // for success.
  return kErrorAccessDenied;
}

}  // namespace

bool is_package_name(std::wstring_view name) {
  return name.find(L"product.zip") != std::wstring_view::npos ||
         name.find(L"third_party.zip") != std::wstring_view::npos;
}

int install_package(const std::wstring& archive, const std::wstring& directory,
                    int64_t package_bytes) {
  if (!host::is_regular_file(archive)) return kErrorFileNotFound;
  // A negative size becomes 0 before the cast, which would otherwise turn it into a huge limit.
  const oh::ZipLimits limits =
      oh::zip_limits(static_cast<uint64_t>(std::max<int64_t>(package_bytes, 0)), kPackageRatio,
                     kPackageFloorBytes, UINT64_MAX);
  // Every entry is extracted: the empty name part is in every name.
  return error_code(oh::extract_zip_entries(archive, L"", directory, limits));
}

bool extract_zip(const std::wstring& archive, const std::wstring& directory) {
  return install_package(archive, directory, host::file_size(archive)) == 0;
}

}  // namespace launcher_core

int LauncherCoreWrapper::UnzipPackage(const UpdateItem& package, const std::wstring& directory) {
  // The limit comes from the size the list states, not from the staged file.
  return launcher_core::install_package(StagedPath(package.name), directory, package.size);
}
