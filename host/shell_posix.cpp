#include "host/fs.h"
#include "host/process.h"
#include "host/shell.h"

namespace host {

bool open_url(std::wstring_view url) {
  if (!is_web_address(url)) return false;
  ProcessId id = 0;
  return start_process(L"xdg-open", join_command_line({L"xdg-open", std::wstring(url)}), L"", id);
}

bool delete_program_file(std::wstring_view path) {
  // A running program's file may be unlinked here; the program runs on from its open image.
  return delete_file(path);
}

}  // namespace host
