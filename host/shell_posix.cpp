#include "host/fs.h"
#include "host/process.h"
#include "host/shell.h"
#include "host/text.h"

namespace host {
namespace {

bool has_scheme(std::wstring_view url, std::wstring_view scheme) {
  return url.size() > scheme.size() && equal_no_case(url.substr(0, scheme.size()), scheme);
}

}  // namespace

bool open_url(std::wstring_view url) {
  // A file or program address would run whatever the opener associates with it.
  if (!has_scheme(url, L"https://") && !has_scheme(url, L"http://")) return false;
  ProcessId id = 0;
  return start_process(L"xdg-open", join_command_line({L"xdg-open", std::wstring(url)}), L"", id);
}

bool delete_program_file(std::wstring_view path) {
  // A running program's file may be unlinked here; the program runs on from its open image.
  return delete_file(path);
}

}  // namespace host
