/*
 * Looks for the bundle on disk at each call, so adding or removing the file changes the next
 * answer without a restart.
 */
#include "kx_common/net/tls_trust.h"

#include "host/fs.h"
#include "host/path.h"
#include "kx_common/other/other.h"

namespace kx_common::net {

std::string ca_bundle_path(const std::wstring& folder) {
  const std::wstring bundle = host::join(folder, L"cacert.pem");
  return host::is_regular_file(bundle) ? host::native_path(bundle) : std::string();
}

std::string ca_bundle_path() {
  return ca_bundle_path(other_helper::get_exe_dir());
}

}  // namespace kx_common::net
