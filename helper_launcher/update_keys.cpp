/*
 * Supplies the shell's update keys from the build settings.
 */
#include "helper_launcher/update_keys.h"

#include "kx_build_settings.h"

namespace helper_launcher {

const char* built_in_update_keys() {
  return kx_build::kUpdatePublicKeys;
}

}  // namespace helper_launcher
