// Shell links read back with Windows' own reader, IShellLinkW through IPersistFile, reported in
// lnkinfo's shape so that the suites read both the same way.
// COM needs the window declarations that the layers above host/ go without.
#undef NOUSER
#include <windows.h>

#include <shlobj.h>

#include "host/text.h"
#include "support/lnk_info.h"

namespace kx_test {

namespace {

// One "\tName\t\t: value" line, for a field that is there.
void add(std::string& info, const char* name, const std::wstring& value) {
  if (!value.empty())
    info += std::string("\t") + name + "\t\t: " + host::wide_to_utf8(value) + "\n";
}

std::wstring text(const wchar_t* buffer) {
  return std::wstring(buffer);
}

}  // namespace

std::string LnkInfo(const std::filesystem::path& link, const std::string& /*codepage*/) {
  std::string info;
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IShellLinkW* shell_link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shell_link))) &&
      SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(link.wstring().c_str(), STGM_READ))) {
    wchar_t buffer[INFOTIPSIZE];
    int icon_index = 0;
    if (SUCCEEDED(shell_link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) {
      add(info, "Local path", text(buffer));
    }
    if (SUCCEEDED(shell_link->GetWorkingDirectory(buffer, MAX_PATH))) {
      add(info, "Working directory", text(buffer));
    }
    if (SUCCEEDED(shell_link->GetArguments(buffer, INFOTIPSIZE))) {
      add(info, "Command line arguments", text(buffer));
    }
    if (SUCCEEDED(shell_link->GetDescription(buffer, INFOTIPSIZE))) {
      add(info, "Description", text(buffer));
    }
    if (SUCCEEDED(shell_link->GetIconLocation(buffer, MAX_PATH, &icon_index)) && buffer[0] != 0) {
      add(info, "Icon location", text(buffer));
      add(info, "Icon index", std::to_wstring(icon_index));
    }
  } else {
    info = "IShellLinkW could not load the link\n";
  }
  if (file != nullptr) file->Release();
  if (shell_link != nullptr) shell_link->Release();
  if (com) CoUninitialize();
  return info;
}

}  // namespace kx_test
