/*
 * Runs one table of proxy lists, bypass lists and URLs through choose_proxy and compares the text
 * of the chosen proxy. Each row stands alone, so a failing one is reported by its URL and the rest
 * still run.
 */
#include "host/proxy.h"

#include <gtest/gtest.h>

namespace {

TEST(ProxyTest, WinHttpProxyTextAndBypassList) {
  const struct Case {
    const wchar_t* proxies;
    const wchar_t* bypass;
    const wchar_t* url;
    const char* proxy;
  } cases[] = {
      {L"proxy:8080", L"", L"https://ops.example.com/a", "http://proxy:8080"},
      {L"http=h:1;https=s:2", L"", L"https://ops.example.com/", "http://s:2"},
      {L"http=h:1;https=s:2", L"", L"http://ops.example.com/", "http://h:1"},
      {L"ftp=f:1", L"", L"https://ops.example.com/", ""},  // no entry for https
      {L"all:3 https=s:2", L"", L"https://x/", "http://s:2"},
      {L"http://p:4", L"", L"https://x.y/", "http://p:4"},
      {L"p:1", L"*.example.com", L"https://ops.EXAMPLE.com/", ""},
      {L"p:1", L"*.example.com", L"https://example.org/", "http://p:1"},
      {L"p:1", L"10.*;192.168.1.5", L"https://10.1.2.3:8443/", ""},
      {L"p:1", L"<local>", L"https://intranet/", ""},
      {L"p:1", L"<local>", L"https://intranet.corp/", "http://p:1"},
      {L"p:1", L"localhost:8443", L"https://localhost:8443/x", ""},
      {L"p:1", L"https://*.corp", L"https://a.corp/", ""},
      {L"p:1", L"http://*.corp", L"https://a.corp/", "http://p:1"},
      {L"p:1", L"", L"https://user@[::1]:9/", "http://p:1"},
      {L"p:1", L"::1", L"https://[::1]:9/", ""},
      {L"p:1", L"", L"not a url", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::choose_proxy(c.proxies, c.bypass, c.url), c.proxy)
        << testing::PrintToString(std::wstring(c.url));
  }
}

}  // namespace
