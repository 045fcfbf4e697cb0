// Desktop folders from the shell's known folders, which follow the user's own redirections.
#include <windows.h>

#include <shlobj.h>

#include "host/desktop.h"

namespace host {
namespace {

std::wstring known_folder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::wstring user_desktop_dir() {
  return known_folder(FOLDERID_Desktop);
}

std::wstring common_desktop_dir() {
  return known_folder(FOLDERID_PublicDesktop);
}

}  // namespace host
