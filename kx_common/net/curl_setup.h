// What every libcurl transfer of the launcher shares: the process-wide initialisation, the
// transfer handles that keep connections open between requests, and the options that keep a
// transfer safe (https only, the server verified).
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

// The calling thread's transfer handle for one request, reset to libcurl's defaults but keeping
// its open connections and TLS sessions: the requests of one thread to one host share one
// connection. While a thread's handle is lent out (a request made from inside another request's
// callback), the lease holds a handle of its own, released with it. Null when libcurl has none.
class HandleLease {
 public:
  HandleLease();
  ~HandleLease();
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;

  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  CURL* handle_ = nullptr;
  CurlHandle own_;
};

// The address, only https, also for a redirect's target (anything else ends with
// CURLE_UNSUPPORTED_PROTOCOL), the server's chain and host name verified against the chosen store
// (ca_bundle_path), and the proxy the user's system settings choose for the address (Windows'
// Internet settings; on Linux libcurl reads https_proxy and no_proxy itself). Returns the first
// failing option's code, else CURLE_OK.
CURLcode set_secure_transfer(CURL* handle, const char* url);

}  // namespace kx_common::net
