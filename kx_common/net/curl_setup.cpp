#include "kx_common/net/curl_setup.h"

#include <openssl/crypto.h>

#include <optional>
#include <string>

#include "host/proxy.h"
#include "host/thread_slot.h"
#include "kx_common/net/tls_trust.h"

namespace kx_common::net {
namespace {

// The handle a thread keeps for its requests, and whether a lease holds it now.
struct ThreadHandle {
  CurlHandle handle;
  bool lent = false;
};

// Freed when its thread ends (host::ThreadSlot: a C++ thread_local would be destroyed on Windows
// after its storage was gone).
ThreadHandle& thread_handle() {
  static const host::ThreadSlot slot([](void* kept) { delete static_cast<ThreadHandle*>(kept); });
  auto* kept = static_cast<ThreadHandle*>(slot.Get());
  if (kept == nullptr) {
    kept = new ThreadHandle;
    slot.Set(kept);
  }
  return *kept;
}

}  // namespace

bool global_init() {
  // OpenSSL's tables live for the process, as our own objects do: freeing them one by one at the
  // exit cost about half a millisecond of every start. Asked before anything else starts OpenSSL.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

HandleLease::HandleLease() {
  ThreadHandle& kept = thread_handle();
  if (!kept.lent) {
    if (!kept.handle) kept.handle.reset(curl_easy_init());
    if (kept.handle) {
      curl_easy_reset(kept.handle.get());
      kept.lent = true;
      handle_ = kept.handle.get();
      return;
    }
  }
  own_.reset(curl_easy_init());
  handle_ = own_.get();
}

HandleLease::~HandleLease() {
  if (!own_ && handle_ != nullptr) thread_handle().lent = false;
}

CURLcode set_secure_transfer(CURL* handle, const char* url) {
  CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, url);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string bundle = ca_bundle_path();
  if (code == CURLE_OK && !bundle.empty()) {
    code = curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.c_str());
  }
  // A kept handle would otherwise verify new connections against the bundle as it was when the
  // handle first read it, though an update may have brought a new one.
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  if (code == CURLE_OK && url != nullptr) {
    // "" is a direct connection, which also keeps libcurl from the environment's proxy.
    if (const std::optional<std::string> proxy = host::system_proxy(url)) {
      code = curl_easy_setopt(handle, CURLOPT_PROXY, proxy->c_str());
    }
  }
  return code;
}

}  // namespace kx_common::net
