#include "kx_common/net/curl_setup.h"

#include <string>

#include "kx_common/net/tls_trust.h"

namespace kx_common::net {

bool global_init() {
  return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

CURLcode set_tls_verification(CURL* handle) {
  CURLcode code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string bundle = ca_bundle_path();
  if (code == CURLE_OK && !bundle.empty()) {
    code = curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.c_str());
  }
  return code;
}

}  // namespace kx_common::net
