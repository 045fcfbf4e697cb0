// Checks on names and addresses that the channel service and the configuration hand to the skin
// manager before they become file names or transfers.
#pragma once

#include <string>
#include <string_view>

namespace kx_common::skin {

// One file name that Windows would accept in a folder: not empty, not "." or "..", no control
// characters and none of \ / : * ? " < > |. Anything else could name a file in another folder.
bool is_plain_file_name(std::wstring_view name);

// An http or https address (scheme without case); other schemes such as file:// are refused.
bool is_web_url(std::string_view url);

}  // namespace kx_common::skin
