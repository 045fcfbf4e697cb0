#include "host/shell_link.h"

#include <chrono>
#include <filesystem>

#include "host/fs.h"
#include "host/le_bytes.h"
#include "host/path.h"
#include "host/text.h"

namespace host {
namespace {

// LinkFlags
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;

constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;

constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The file format knows only these three; every other value reads as SW_SHOWNORMAL anyway.
uint32_t show_command(int requested) {
  constexpr int kShowNormal = 1, kShowMaximized = 3, kShowMinNoActive = 7;
  return requested == kShowMaximized || requested == kShowMinNoActive ? requested : kShowNormal;
}

// What the link records about its target: attributes, last write time (FILETIME), low 32 bits of
// the size. A target that does not exist (yet) is recorded with zeros, as the format allows.
struct TargetFacts {
  uint32_t attributes = 0;
  uint64_t write_time = 0;
  uint32_t size = 0;
};

TargetFacts target_facts(std::wstring_view target) {
  namespace stdfs = std::filesystem;
  TargetFacts facts;
  const std::filesystem::path native = filesystem_path(target);
  std::error_code ec;
  const stdfs::file_status status = stdfs::status(native, ec);
  if (ec || !stdfs::exists(status)) return facts;
  const bool is_dir = stdfs::is_directory(status);
  facts.attributes = is_dir ? kFileAttributeDirectory : kFileAttributeArchive;
  if (!is_dir) facts.size = static_cast<uint32_t>(stdfs::file_size(native, ec));
  const auto written = stdfs::last_write_time(native, ec);
  if (!ec) {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    constexpr int64_t kUnixEpochAsFiletime = 116'444'736'000'000'000;
    const int64_t ticks = std::chrono::duration_cast<Ticks>(
                              std::chrono::file_clock::to_sys(written).time_since_epoch())
                              .count() +
                          kUnixEpochAsFiletime;
    facts.write_time = ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
  }
  return facts;
}

// LinkInfo with a fixed local volume and the target as local base path, in the system's ANSI code
// page and in UTF-16.
std::string link_info(std::string_view ansi_path, std::string_view utf16_path) {
  constexpr uint32_t kHeaderSize = 0x24;  // large enough to carry the Unicode offsets
  constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
  constexpr uint32_t kDriveFixed = 3;
  std::string volume;
  le::append32(volume, 0x11);  // VolumeIDSize: the fields and an empty label
  le::append32(volume, kDriveFixed);
  le::append32(volume, 0);     // serial number
  le::append32(volume, 0x10);  // label offset
  volume.push_back('\0');

  const uint32_t volume_at = kHeaderSize;
  const uint32_t base_at = volume_at + static_cast<uint32_t>(volume.size());
  const uint32_t suffix_at = base_at + static_cast<uint32_t>(ansi_path.size()) + 1;
  const uint32_t base_unicode_at = suffix_at + 1;
  const uint32_t suffix_unicode_at = base_unicode_at + static_cast<uint32_t>(utf16_path.size()) + 2;
  const uint32_t size = suffix_unicode_at + 2;

  std::string out;
  le::append32(out, size);
  le::append32(out, kHeaderSize);
  le::append32(out, kVolumeIdAndLocalBasePath);
  le::append32(out, volume_at);
  le::append32(out, base_at);
  le::append32(out, 0);  // no network location
  le::append32(out, suffix_at);
  le::append32(out, base_unicode_at);
  le::append32(out, suffix_unicode_at);
  out += volume;
  out += ansi_path;
  out.append(2, '\0');  // terminator, then the empty common path suffix
  out += utf16_path;
  out.append(4, '\0');  // terminator, then the empty Unicode suffix
  return out;
}

// One StringData entry: a count of UTF-16 units and the text without terminator.
bool append_string(std::string& out, std::wstring_view text) {
  const std::string utf16 = wide_to_utf16le(text);
  if (utf16.empty() || utf16.size() / 2 > 0xFFFF) return false;
  le::append16(out, static_cast<uint16_t>(utf16.size() / 2));
  out += utf16;
  return true;
}

}  // namespace

bool write_shell_link(std::wstring_view lnk_path, const ShellLink& link) {
  const std::string utf16_target = wide_to_utf16le(link.target);
  const std::string ansi_target = wide_to_system_ansi(link.target);
  if (utf16_target.empty() || ansi_target.empty()) return false;

  struct Entry {
    uint32_t flag;
    const std::wstring& text;
  };
  // StringData comes in this order; each is present only when its flag is set.
  const Entry strings[] = {{kHasName, link.description},
                           {kHasWorkingDir, link.working_dir},
                           {kHasArguments, link.arguments},
                           {kHasIconLocation, link.icon_path}};
  uint32_t flags = kHasLinkInfo | kIsUnicode;
  std::string string_data;
  for (const Entry& e : strings) {
    if (e.text.empty()) continue;
    if (!append_string(string_data, e.text)) return false;
    flags |= e.flag;
  }

  const TargetFacts facts = target_facts(link.target);
  std::string out;
  le::append32(out, 0x4C);  // HeaderSize
  out.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
  le::append32(out, flags);
  le::append32(out, facts.attributes);
  le::append64(out, 0);  // creation time: not known on this host
  le::append64(out, 0);  // access time: not kept
  le::append64(out, facts.write_time);
  le::append32(out, facts.size);
  le::append32(out, static_cast<uint32_t>(link.icon_index));
  le::append32(out, show_command(link.show_command));
  le::append16(out, link.hot_key);
  out.append(10, '\0');  // reserved
  out += link_info(ansi_target, utf16_target);
  out += string_data;
  le::append32(out, 0);  // terminal block
  return write_file_atomic(lnk_path, out);
}

}  // namespace host
