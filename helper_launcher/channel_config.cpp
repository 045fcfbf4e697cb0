/*
 * Keeps the channel's identity in one profile file under resources: the getters read names and the
 * user id from it, and the protocol version is written back beside them. A missing name falls back
 * to a built-in one.
 */
#include <string>

#include "helper_launcher/helper_launcher.h"
#include "host/path.h"
#include "host/profile.h"
#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

std::wstring CoreWrapper::ChannelConfigPath() const {
  return host::join(oh::get_exe_dir(), L"resources\\channelconfig.cfg");
}

std::wstring CoreWrapper::GetChannelName() const {
  return host::profile::read_string(ChannelConfigPath(), L"channel", L"from", L"TavrinOwe", 64);
}

std::string CoreWrapper::GetChannelUserId() const {
  // The fallback is empty, so an installation without an id is reported without one.
  return host::profile::read_string_narrow(ChannelConfigPath(), L"channel", L"userId", "", 64);
}

std::wstring CoreWrapper::GetDisplayName() const {
  return host::profile::read_string(ChannelConfigPath(), L"shortcut", L"name", L"塔文", 64);
}

void CoreWrapper::WriteChannelVersion() const {
  host::profile::write_string(ChannelConfigPath(), L"channel", L"version",
                              std::to_wstring(kProtocolVersion));
}
