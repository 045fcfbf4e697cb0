/*
 * Reduces a URL to lower-case scheme, host and port, so that addresses can be compared as text.
 * libcurl's parser splits the URL, and owning pointers free the handle and the parts.
 */
#include "kx_common/net/url_origin.h"

#include <curl/curl.h>

#include <memory>

#include "kx_common/other/other.h"

namespace kx_common::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartDeleter {
  void operator()(char* part) const { curl_free(part); }
};
using Part = std::unique_ptr<char, PartDeleter>;

Part GetPart(CURLU* url, CURLUPart which, unsigned int flags) {
  char* part = nullptr;
  if (curl_url_get(url, which, &part, flags) != CURLUE_OK) return Part();
  return Part(part);
}

}  // namespace

std::string url_origin(const std::string& url) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  const Part scheme = GetPart(parsed.get(), CURLUPART_SCHEME, 0);
  const Part host = GetPart(parsed.get(), CURLUPART_HOST, 0);
  const Part port = GetPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // A missing part gives "", so callers must not treat two empty results as the same origin.
  if (!scheme || !host || !port || *host == '\0') return {};
  return other_helper::to_lower(scheme.get()) + "://" + other_helper::to_lower(host.get()) + ":" +
         port.get();
}

}  // namespace kx_common::net
