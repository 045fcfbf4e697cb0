// The user's Internet settings through WinHTTP: a proxy set by hand, or an automatic
// configuration (a script's address, or WPAD) asked for the address. Each host's answer is kept
// for the life of the process: an automatic answer can take a network round trip.
#include <windows.h>
#include <winhttp.h>

#include <map>
#include <mutex>

#include "host/proxy.h"
#include "host/text.h"

namespace host {
namespace {

constexpr int kResolveTimeoutMs = 2000;
constexpr int kScriptTimeoutMs = 5000;

struct Settings {
  bool read = false;
  bool automatic = false;
  std::wstring script;
  std::wstring proxy;
  std::wstring bypass;
};

Settings read_settings() {
  Settings settings;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return settings;
  settings.read = true;
  settings.automatic = config.fAutoDetect != FALSE;
  if (config.lpszAutoConfigUrl != nullptr) settings.script = config.lpszAutoConfigUrl;
  if (config.lpszProxy != nullptr) settings.proxy = config.lpszProxy;
  if (config.lpszProxyBypass != nullptr) settings.bypass = config.lpszProxyBypass;
  GlobalFree(config.lpszAutoConfigUrl);
  GlobalFree(config.lpszProxy);
  GlobalFree(config.lpszProxyBypass);
  return settings;
}

// What the automatic configuration answers for the address; nullopt when it has no answer.
std::optional<std::string> automatic_proxy(const Settings& settings, const std::wstring& url) {
  const HINTERNET session = WinHttpOpen(L"launcher", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) return std::nullopt;
  WinHttpSetTimeouts(session, kResolveTimeoutMs, kResolveTimeoutMs, kScriptTimeoutMs,
                     kScriptTimeoutMs);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.fAutoLogonIfChallenged = TRUE;
  if (!settings.script.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = settings.script.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  WINHTTP_PROXY_INFO info{};
  std::optional<std::string> proxy;
  if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
    proxy =
        info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr
            ? choose_proxy(info.lpszProxy, info.lpszProxyBypass ? info.lpszProxyBypass : L"", url)
            : std::string();
  }
  GlobalFree(info.lpszProxy);
  GlobalFree(info.lpszProxyBypass);
  WinHttpCloseHandle(session);
  return proxy;
}

std::optional<std::string> look_up(const std::wstring& url) {
  static const Settings settings = read_settings();
  if (!settings.read) return std::nullopt;
  if (settings.automatic || !settings.script.empty()) {
    if (std::optional<std::string> proxy = automatic_proxy(settings, url)) return proxy;
  }
  if (settings.proxy.empty()) return std::nullopt;
  return choose_proxy(settings.proxy, settings.bypass, url);
}

}  // namespace

std::optional<std::string> system_proxy(std::string_view url) {
  const std::wstring address = utf8_to_wide(url);
  // The same host and scheme get the same answer: the key is the address up to its path.
  const size_t path = address.find(L'/', address.find(L"://") + 3);
  const std::wstring key = address.substr(0, path);
  static std::mutex lock;
  static std::map<std::wstring, std::optional<std::string>> known;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto found = known.find(key); found != known.end()) return found->second;
  }
  std::optional<std::string> proxy = look_up(address);
  const std::lock_guard<std::mutex> hold(lock);
  return known.emplace(key, proxy).first->second;
}

}  // namespace host
