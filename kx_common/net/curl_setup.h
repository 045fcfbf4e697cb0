// What every libcurl transfer of the launcher shares: the process-wide initialisation and the
// server verification.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace kx_common::net {

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// libcurl's one-time initialisation with every feature; the entry calls it before any transfer
// and before a second thread exists. True when libcurl reports success.
bool global_init();

// Verifies the server's chain and host name against the chosen store (ca_bundle_path). Returns
// the first failing option's code, else CURLE_OK.
CURLcode set_tls_verification(CURL* handle);

}  // namespace kx_common::net
