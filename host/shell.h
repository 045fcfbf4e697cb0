// The shell's "open" of a web address, and of a hidden command interpreter that removes a program
// file once its program has ended.
#pragma once

#include <string_view>

namespace host {

// Hands the address to the desktop's opener (ShellExecute on Windows, xdg-open on Linux),
// detached and without a shell; false when the opener cannot be started. Only http and https
// addresses are opened.
bool open_url(std::wstring_view url);
// An http or https address: what open_url opens. A file or program address would run whatever
// the desktop associates with it.
bool is_web_address(std::wstring_view url);

// Removes the file of a program that may still run, the caller's own included. Windows refuses
// to delete a running program's file, so there a hidden "cmd.exe /C DEL" is started to remove it
// once the program has gone, without waiting for it; Linux unlinks it at once. False when nothing
// could be started or deleted.
bool delete_program_file(std::wstring_view path);

}  // namespace host
