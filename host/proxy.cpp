// WinHTTP's rules for a proxy text and its bypass list.
#include <vector>

#include "host/proxy.h"
#include "host/text.h"

namespace host {
namespace {

// The loop goes one step past the end to close the last entry, and runs of separators yield no
// empty ones. The entries are views, so the list must outlive them.
std::vector<std::wstring_view> entries_of(std::wstring_view list) {
  std::vector<std::wstring_view> entries;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == L';' || list[i] == L' ' || list[i] == L'\t' ||
        list[i] == L'\r' || list[i] == L'\n') {
      if (i > start) entries.push_back(list.substr(start, i - start));
      start = i + 1;
    }
  }
  return entries;
}

// '*' stands for any run of characters; everything else compares without case.
bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == L'*') {
    // The star may take nothing or the whole rest, hence the inclusive bound: "10.*" also matches
    // "10.".
    for (size_t skip = 0; skip <= text.size(); ++skip) {
      if (wildcard_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && equal_no_case(pattern.substr(0, 1), text.substr(0, 1)) &&
         wildcard_match(pattern.substr(1), text.substr(1));
}

struct Address {
  std::wstring scheme;
  std::wstring host;
  std::wstring host_port;  // host:port as written, or host alone
};

Address parse(std::wstring_view url) {
  Address address;
  const size_t colon = url.find(L"://");
  if (colon == std::wstring_view::npos) return address;
  address.scheme = fold_case(url.substr(0, colon));
  std::wstring_view rest = url.substr(colon + 3);
  // Cut before looking for "@", so that one in the path or query is not taken for the end of the
  // user part.
  rest = rest.substr(0, rest.find_first_of(L"/?#"));
  const size_t at = rest.rfind(L'@');
  if (at != std::wstring_view::npos) rest.remove_prefix(at + 1);
  address.host_port = rest;
  if (!rest.empty() && rest.front() == L'[') {
    const size_t close = rest.find(L']');
    address.host = rest.substr(1, close == std::wstring_view::npos ? rest.size() - 1 : close - 1);
  } else {
    address.host = rest.substr(0, rest.find(L':'));
  }
  return address;
}

bool bypassed(std::wstring_view bypass, const Address& address) {
  for (std::wstring_view entry : entries_of(bypass)) {
    if (entry == L"<local>") {
      // A host without a dot counts as local, such as "intranet".
      if (address.host.find(L'.') == std::wstring::npos) return true;
      continue;
    }
    const size_t scheme = entry.find(L"://");
    if (scheme != std::wstring_view::npos) {
      // An entry with a scheme applies to that scheme alone; the prefix goes before matching
      // because neither host field has one.
      if (!equal_no_case(entry.substr(0, scheme), address.scheme)) continue;
      entry.remove_prefix(scheme + 3);
    }
    // Both forms are tried, so "example.com" covers every port but "example.com:8080" only an
    // address written with that port.
    if (wildcard_match(entry, address.host) || wildcard_match(entry, address.host_port)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string choose_proxy(std::wstring_view proxies, std::wstring_view bypass,
                         std::wstring_view url) {
  const Address address = parse(url);
  if (address.host.empty() || bypassed(bypass, address)) return {};
  std::wstring_view chosen;
  // The first entry without "=" is a fallback that a later match by scheme replaces:
  // "p:1;https=q:2" gives "q:2" for https and "p:1" for http.
  for (std::wstring_view entry : entries_of(proxies)) {
    const size_t equals = entry.find(L'=');
    if (equals == std::wstring_view::npos) {
      if (chosen.empty()) chosen = entry;  // for every scheme, unless one names this scheme
    } else if (equal_no_case(entry.substr(0, equals), address.scheme)) {
      chosen = entry.substr(equals + 1);
      break;
    }
  }
  if (chosen.empty()) return {};
  const size_t scheme = chosen.find(L"://");
  if (scheme != std::wstring_view::npos) chosen.remove_prefix(scheme + 3);
  const std::string proxy = wide_to_utf8(chosen);
  return proxy.empty() ? std::string() : "http://" + proxy;
}

}  // namespace host
