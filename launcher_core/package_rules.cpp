// The rules that choose between the two packages and the single files of the update list.
#include <algorithm>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/text.h"
#include "kx_common/other/other.h"
#include "launcher_core/launcher_core.h"

namespace oh = kx_common::other_helper;

namespace {

constexpr int kThirdParty = 1;
constexpr int kProduct = 0;

// Removes the first entry with this name, ignoring case; true when there was one.
bool RemoveFirstNamed(std::list<UpdateItem>& list, std::wstring_view name) {
  const auto it = std::find_if(list.begin(), list.end(), [name](const UpdateItem& item) {
    return host::equal_no_case(item.name, name);
  });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Removes the entries of this type whose name does not contain the text.
void RemoveTypeWithout(std::list<UpdateItem>& list, int type, std::wstring_view text) {
  list.remove_if([type, text](const UpdateItem& item) {
    return item.type == type && item.name.find(text) == std::wstring::npos;
  });
}

// A drive root such as "C:\"; this host's folders have none.
bool IsDriveRoot(std::wstring_view root) {
  return root.size() == 3 && root[1] == L':' && (root[2] == L'\\' || root[2] == L'/');
}

}  // namespace

bool LauncherCoreWrapper::ScanThirdPartyDir() {
  if (third_party_path_.empty() || !host::is_directory(third_party_path_) ||
      host::equal_no_case(third_party_path_, install_dir_)) {
    return false;
  }
  // What a killed install left there is no installed file.
  host::remove_stale_temporaries(third_party_path_);
  std::vector<std::wstring> files;
  oh::list_files(third_party_path_, files, true, nullptr, true);
  if (files.empty()) {
    oh::remove_directory(third_party_path_, true);
    return false;
  }
  const std::vector<std::wstring> digests = oh::get_files_md5_upper(files);
  for (size_t i = 0; i < files.size(); ++i) {
    UpdateItem item;
    item.name = oh::get_file_name(files[i]);
    item.md5 = digests[i];
    third_party_files_.push_back(std::move(item));
  }
  return !third_party_files_.empty();
}

void LauncherCoreWrapper::SelectThirdPartyPackage() {
  if (!HasThirdPartyPath()) return;
  const bool scanned = ScanThirdPartyDir();
  const bool present =
      std::any_of(file_list_.begin(), file_list_.end(), [](const UpdateItem& item) {
        return item.type == kThirdParty && host::path_exists(item.path);
      });
  const bool package_removed =
      (present || scanned) && RemoveFirstNamed(file_list_, L"third_party.zip");
  if (!package_removed) RemoveTypeWithout(file_list_, kThirdParty, L".zip");
  if (!scanned) return;
  for (UpdateItem& item : file_list_) {
    if (item.type == kThirdParty) {
      item.path = host::join(third_party_path_, host::sanitize_relative(item.name));
    }
  }
}

void LauncherCoreWrapper::SelectProductPackage() {
  if (!HasThirdPartyPath()) return;
  const auto ignored = [this](const std::wstring& name) {
    return host::equal_no_case(name, L"getmacaddress.bat") ||
           host::equal_no_case(name, L"launcher.exe") ||
           (!launcher_exe_.empty() && host::equal_no_case(name, launcher_exe_));
  };
  const bool present =
      std::any_of(file_list_.begin(), file_list_.end(), [&](const UpdateItem& item) {
        return item.type == kProduct && !ignored(item.name) && host::path_exists(item.path);
      });
  if (present && RemoveFirstNamed(file_list_, L"product.zip")) return;
  RemoveTypeWithout(file_list_, kProduct, L"product.zip");
}

// Type-1 files that an old installer put at the root of the installation's drive. Only single
// files are removed: a folder there may hold anything, and the list's names must never decide
// what is deleted outside the installation beyond the listed file itself.
void LauncherCoreWrapper::CleanMisplacedFiles() {
  if (install_dir_.size() == 3 || product_type_ == "2") return;
  const std::wstring root = install_dir_.substr(0, 3);
  if (!IsDriveRoot(root)) return;
  std::vector<std::wstring> misplaced;
  for (const UpdateItem& item : file_list_) {
    if (item.type == kThirdParty) misplaced.push_back(root + host::sanitize_relative(item.name));
  }
  for (const std::wstring& file : misplaced) {
    if (host::is_regular_file(file)) host::delete_file(file);
  }
}
