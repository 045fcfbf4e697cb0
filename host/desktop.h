// Desktop folders of the host: the user's by the XDG rules, the public one from KX_PUBLIC_DESKTOP
// or the build's default. Both "" when they cannot be determined.
#pragma once

#include <string>

namespace host {

std::wstring user_desktop_dir();
std::wstring common_desktop_dir();

}  // namespace host
