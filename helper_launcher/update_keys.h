// The public keys that update lists must be signed with. Each launcher program links its own
// definition, so that programs with and without keys share one shell: the product's is the build
// setting KX_UPDATE_PUBLIC_KEYS (update_keys.cpp).
#pragma once

namespace helper_launcher {

// "HEX" or "HEX,HEX", "" when lists are not verified.
const char* built_in_update_keys();

}  // namespace helper_launcher
