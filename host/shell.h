// The shell's "open" of a web address: the user's browser shows it.
#pragma once

#include <string_view>

namespace host {

// Hands the address to the desktop's opener (xdg-open here), detached and without a shell; false
// when the opener cannot be started. Only http and https addresses are opened.
bool open_url(std::wstring_view url);

}  // namespace host
