// Checks on names and addresses that the channel service and the configuration hand to the skin
// manager before they become file names or transfers.
#pragma once

#include <string>
#include <string_view>

namespace kx_common::skin {

// One file name that Windows holds under that name in a folder: not empty, not "." or "..", no
// control characters, none of \ / : * ? " < > |, no device name (CON, nul.txt, COM1, ...), no
// trailing "." or blank. Anything else could name a file in another folder or a device.
bool is_plain_file_name(std::wstring_view name);

// An http or https address (scheme without case); other schemes such as file:// are refused.
bool is_web_url(std::string_view url);

}  // namespace kx_common::skin
