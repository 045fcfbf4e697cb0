// The build's secrets (cmake/BuildSettings.cmake), which no log may ever show.
#pragma once

#include <string_view>

namespace kx_test {

// Adds a test failure for each secret the text shows; `where` names the text.
void ExpectNoBuildSecret(std::string_view text, std::string_view where);

}  // namespace kx_test
