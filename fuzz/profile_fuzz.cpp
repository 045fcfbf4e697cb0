// The INI engine: any bytes as a profile file, then one write. Input: section, key and value, each
// ended by a zero byte, then the file.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "host/profile_document.h"
#include "host/text.h"

namespace {

// The next field up to a zero byte; the rest when there is none.
std::string_view take_field(std::string_view& input) {
  const size_t end = input.find('\0');
  const std::string_view field = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::wstring section = host::utf8_to_wide(take_field(input));
  const std::wstring key = host::utf8_to_wide(take_field(input));
  const std::wstring value = host::utf8_to_wide(take_field(input));

  host::profile::ProfileDocument document;
  if (!document.Parse(input)) return 0;
  std::wstring found;
  document.Find(section, key, found);
  // What is written is read back as it was, so a rewrite changes nothing.
  const std::string written = document.Serialize();
  fuzz_check(input.empty() || !written.empty());
  host::profile::ProfileDocument reread;
  fuzz_check(reread.Parse(written));
  fuzz_check(reread.Serialize() == written);

  if (!document.Set(section, key, value)) return 0;
  host::profile::ProfileDocument changed;
  fuzz_check(changed.Parse(document.Serialize()));
  fuzz_check(changed.Find(section, key, found));
  // Values are read without the blanks around them.
  const size_t first = value.find_first_not_of(L" \t");
  fuzz_check(found == (first == std::wstring::npos
                           ? std::wstring()
                           : value.substr(first, value.find_last_not_of(L" \t") - first + 1)));
  return 0;
}
