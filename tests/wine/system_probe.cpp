// Runs requests through Windows' own facilities, for the tests that hold our stand-ins against
// them (crosscheck_wine_test, on Linux). Reads a JSON request file and writes a JSON answer to
// standard output:
//   system_probe profile <request.json>  {"cases": [{"file": path, "ops": [op...]}]}, each op one
//   of
//       ["write", section, key, value], ["write_null", section, key], ["delete", section],
//       ["read", section, key, default, buffer units], ["read_int", section, key, default];
//       answers {"cases": [{"reads": [text or int...]}]}, through the profile API
//   system_probe argv <request.json>     {"lines": [text...]}; answers {"argv": [[arg...]...]},
//       through CommandLineToArgvW
//   system_probe lnk <request.json>      {"system": path, "ours": path, "target", "working_dir",
//       "arguments", "icon", "description", "hot_key", "show"}; writes the link through
//       IShellLinkW and IPersistFile, and through our own writer
// The shell and COM need the window declarations that the layers above host/ go without.
#undef NOUSER
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/shell_link.h"
#include "host/text.h"

namespace {

std::wstring wide(const Json::Value& value) {
  return host::utf8_to_wide(value.asString());
}

std::string narrow(const std::wstring& text) {
  return host::wide_to_utf8(text);
}

Json::Value profile(const Json::Value& request) {
  Json::Value answer(Json::objectValue);
  answer["cases"] = Json::Value(Json::arrayValue);
  for (const Json::Value& c : request["cases"]) {
    const std::wstring file = wide(c["file"]);
    Json::Value reads(Json::arrayValue);
    for (const Json::Value& op : c["ops"]) {
      const std::string kind = op[0].asString();
      if (kind == "write") {
        WritePrivateProfileStringW(wide(op[1]).c_str(), wide(op[2]).c_str(), wide(op[3]).c_str(),
                                   file.c_str());
      } else if (kind == "write_null") {
        WritePrivateProfileStringW(wide(op[1]).c_str(), wide(op[2]).c_str(), nullptr, file.c_str());
      } else if (kind == "delete") {
        WritePrivateProfileStringW(wide(op[1]).c_str(), nullptr, nullptr, file.c_str());
      } else if (kind == "read") {
        std::vector<wchar_t> buffer(op[4].asUInt() + 1, L'\0');
        const DWORD length =
            GetPrivateProfileStringW(wide(op[1]).c_str(), wide(op[2]).c_str(), wide(op[3]).c_str(),
                                     buffer.data(), op[4].asUInt(), file.c_str());
        reads.append(narrow(std::wstring(buffer.data(), length)));
      } else if (kind == "read_int") {
        reads.append(static_cast<int>(GetPrivateProfileIntW(
            wide(op[1]).c_str(), wide(op[2]).c_str(), op[3].asInt(), file.c_str())));
      }
    }
    Json::Value result(Json::objectValue);
    result["reads"] = reads;
    answer["cases"].append(result);
  }
  return answer;
}

Json::Value split(const Json::Value& request) {
  Json::Value answer(Json::objectValue);
  answer["argv"] = Json::Value(Json::arrayValue);
  for (const Json::Value& line : request["lines"]) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(wide(line).c_str(), &count);
    Json::Value argv(Json::arrayValue);
    for (int i = 0; args != nullptr && i < count; ++i) argv.append(narrow(args[i]));
    LocalFree(args);
    answer["argv"].append(argv);
  }
  return answer;
}

Json::Value link(const Json::Value& request) {
  Json::Value answer(Json::objectValue);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* shell_link = nullptr;
  IPersistFile* file = nullptr;
  bool saved = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shell_link))) &&
      SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    shell_link->SetPath(wide(request["target"]).c_str());
    shell_link->SetWorkingDirectory(wide(request["working_dir"]).c_str());
    shell_link->SetArguments(wide(request["arguments"]).c_str());
    shell_link->SetIconLocation(wide(request["icon"]).c_str(), 0);
    shell_link->SetHotkey(static_cast<WORD>(request["hot_key"].asUInt()));
    shell_link->SetDescription(wide(request["description"]).c_str());
    shell_link->SetShowCmd(request["show"].asInt());
    saved = SUCCEEDED(file->Save(wide(request["system"]).c_str(), TRUE));
  }
  if (file != nullptr) file->Release();
  if (shell_link != nullptr) shell_link->Release();
  CoUninitialize();
  answer["system_saved"] = saved;

  host::ShellLink ours;
  ours.target = wide(request["target"]);
  ours.working_dir = wide(request["working_dir"]);
  ours.arguments = wide(request["arguments"]);
  ours.icon_path = wide(request["icon"]);
  ours.hot_key = static_cast<uint16_t>(request["hot_key"].asUInt());
  ours.description = wide(request["description"]);
  ours.show_command = request["show"].asInt();
  answer["ours_saved"] = host::write_shell_link(wide(request["ours"]), ours);
  return answer;
}

}  // namespace

int main() {
  // Arguments as Windows has them, whatever the narrow code page would make of them.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) {
    std::fputs("usage: system_probe profile|argv|lnk <request.json>\n", stderr);
    return 2;
  }
  const std::wstring command = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  Json::Value request;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &request, nullptr)) {
    std::fputs("system_probe: the request is not JSON\n", stderr);
    return 2;
  }
  Json::Value answer;
  if (command == L"profile") {
    answer = profile(request);
  } else if (command == L"argv") {
    answer = split(request);
  } else if (command == L"lnk") {
    answer = link(request);
  } else {
    return 2;
  }
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  const std::string text = Json::writeString(writer, answer);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
