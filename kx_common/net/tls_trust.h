// Which certificates a transfer trusts. Verification of the server is never switched off; this
// only chooses the store it verifies against.
#pragma once

#include <string>

namespace kx_common::net {

// The CA bundle to verify against: "cacert.pem" in the folder when it is a file there, as a
// native path; "" means the system's store.
std::string ca_bundle_path(const std::wstring& folder);
// The same for the program's own folder.
std::string ca_bundle_path();

}  // namespace kx_common::net
