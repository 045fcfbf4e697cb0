#include "launcher_core/package.h"

#include "kx_common/other/zip_entries.h"
#include "launcher_core/launcher_core.h"

namespace launcher_core {

bool is_package_name(std::wstring_view name) {
  return name.find(L"product.zip") != std::wstring_view::npos ||
         name.find(L"third_party.zip") != std::wstring_view::npos;
}

// Every entry is extracted: the empty name part is in every name.
bool extract_zip(const std::wstring& archive, const std::wstring& directory) {
  return kx_common::other_helper::extract_zip_entries(archive, L"", directory);
}

}  // namespace launcher_core

bool LauncherCoreWrapper::UnzipPackage(const std::wstring& name, const std::wstring& directory) {
  return launcher_core::extract_zip(StagedPath(name), directory);
}
