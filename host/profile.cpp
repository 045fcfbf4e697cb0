#include "host/profile.h"

#include <cstdint>
#include <functional>

#include "host/fs.h"
#include "host/path.h"
#include "host/profile_document.h"
#include "host/profile_lock.h"
#include "host/text.h"

namespace host::profile {
namespace {

bool load(std::wstring_view file, ProfileDocument& document) {
  std::string bytes;
  return read_file(file, bytes) && document.Parse(bytes);
}

// The lookup shared by the string and int readers: the value with one pair of matching quotes
// removed, as the profile-string functions return it.
bool find_value(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                std::wstring& value) {
  ProfileDocument document;
  if (!load(file, document) || !document.Find(section, key, value)) return false;
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return true;
}

// Windows strips trailing blanks of the default before it is returned.
template <typename Text>
Text without_trailing_blanks(Text text) {
  const size_t last = text.find_last_not_of(typename Text::value_type(' '));
  return text.substr(0, last == Text::npos ? 0 : last + 1);
}

bool modify(std::wstring_view file, const std::function<bool(ProfileDocument&)>& change) {
  const std::wstring path = resolve_case(file);
  if (path.empty()) return false;
  const ProfileLock lock(path);
  if (!lock.Locked()) return false;
  std::string original;
  ProfileDocument document;
  // A file that exists but cannot be read, or is in no readable encoding, is left alone rather
  // than overwritten.
  if (read_file(path, original) ? !document.Parse(original) : path_exists(path)) return false;
  if (!change(document)) return false;
  const std::string updated = document.Serialize();
  return updated == original || write_file_atomic(path, updated);
}

}  // namespace

std::wstring read_string(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                         std::wstring_view default_value, size_t buffer_units) {
  if (buffer_units == 0) return {};
  std::wstring value;
  if (!find_value(file, section, key, value)) value = without_trailing_blanks(default_value);
  return std::wstring(utf16_prefix(value, buffer_units - 1));
}

std::string read_string_narrow(std::wstring_view file, std::wstring_view section,
                               std::wstring_view key, std::string_view default_value,
                               size_t buffer_bytes) {
  if (buffer_bytes == 0) return {};
  std::wstring value;
  std::string narrow = find_value(file, section, key, value)
                           ? wide_to_utf8(value)
                           : std::string(without_trailing_blanks(default_value));
  narrow.resize(utf8_prefix(narrow, buffer_bytes - 1).size());
  return narrow;
}

// As GetPrivateProfileIntW: a missing key or an empty value gives the default; otherwise an
// optional sign and the leading decimal digits count ("12abc" is 12, "0x1F" is 0), and a value
// with no leading digit is 0, not the default. Like Windows the digits accumulate in 32 bits and
// wrap instead of saturating.
int read_int(std::wstring_view file, std::wstring_view section, std::wstring_view key,
             int default_value) {
  std::wstring value;
  if (!find_value(file, section, key, value) || value.empty()) return default_value;
  size_t pos = 0;
  const bool negative = value[0] == L'-';
  if (value[0] == L'-' || value[0] == L'+') pos = 1;
  uint32_t number = 0;
  for (; pos < value.size() && value[pos] >= L'0' && value[pos] <= L'9'; ++pos) {
    number = number * 10 + static_cast<uint32_t>(value[pos] - L'0');
  }
  if (negative) number = 0u - number;
  return static_cast<int>(number);
}

bool write_string(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                  std::wstring_view value) {
  return modify(file, [&](ProfileDocument& document) { return document.Set(section, key, value); });
}

bool delete_section(std::wstring_view file, std::wstring_view section) {
  // Deleting what is not there leaves the file as it was and succeeds, as on Windows.
  return modify(file, [&](ProfileDocument& document) {
    document.DeleteSection(section);
    return true;
  });
}

}  // namespace host::profile
