#include "kx_common/other/wow64_guard.h"

// This host has no redirection and no system library offering the two switches, so both stay
// missing, exactly as on a Windows system without redirection. Disable then reports 0: nothing
// was switched off, which is the truth, and callers carry on with the one view of the file system
// there is. A Windows host would look the two functions up here.
Wow64FsRedirectionGuard::Wow64FsRedirectionGuard() = default;

Wow64FsRedirectionGuard::~Wow64FsRedirectionGuard() {
  if (disabled_) Revert();
}

int Wow64FsRedirectionGuard::Disable() {
  if (disable_function_ == nullptr || disable_function_(&saved_value_) == 0) return 0;
  disabled_ = true;
  return 1;
}

void Wow64FsRedirectionGuard::Revert() {
  if (revert_function_ != nullptr && revert_function_(saved_value_) != 0) disabled_ = false;
}
