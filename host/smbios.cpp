/*
 * Splits a raw SMBIOS table into structures and reads their fields with bounds checks.
 * parse_smbios copies each formatted area and its strings out of the table, so the results outlive
 * it; the accessors then take offsets counted from the structure's first byte.
 */
#include "host/sysinfo.h"

namespace host {

uint8_t SmbiosStructure::Byte(size_t offset) const {
  return offset < formatted.size() ? static_cast<uint8_t>(formatted[offset]) : 0;
}

uint16_t SmbiosStructure::Word(size_t offset) const {
  // Low byte first: bytes 34 12 give 0x1234. At the last byte of the area the high half reads as
  // 0.
  return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
}

std::string SmbiosStructure::String(size_t offset) const {
  const uint8_t number = Byte(offset);
  return number == 0 || number > strings.size() ? std::string() : strings[number - 1];
}

std::vector<SmbiosStructure> parse_smbios(std::string_view table) {
  constexpr uint8_t kEndOfTable = 127;
  std::vector<SmbiosStructure> structures;
  size_t at = 0;
  while (at + 4 <= table.size()) {
    const size_t length = static_cast<uint8_t>(table[at + 1]);
    // A length below 4 would not even cover the header, and 0 would stop the walk from moving on.
    if (length < 4 || at + length > table.size()) break;
    SmbiosStructure structure;
    structure.type = static_cast<uint8_t>(table[at]);
    structure.formatted = std::string(table.substr(at, length));
    // The string set ends with an empty string: two zero bytes in a row.
    size_t next = at + length;
    bool closed = false;
    while (next < table.size()) {
      const size_t end = table.find('\0', next);
      if (end == std::string_view::npos) break;
      if (end == next) {
        closed = true;
        ++next;
        break;
      }
      structure.strings.emplace_back(table.substr(next, end - next));
      next = end + 1;
    }
    // A structure whose string set runs off the table is dropped, not returned in part.
    if (!closed) break;
    // Without strings the set is still two zero bytes; the loop above took the first.
    if (structure.strings.empty() && next < table.size() && table[next] == '\0') ++next;
    const bool end = structure.type == kEndOfTable;
    structures.push_back(std::move(structure));
    if (end) break;
    at = next;
  }
  return structures;
}

}  // namespace host
