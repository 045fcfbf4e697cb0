// Facts read the same way on every host: serials in identify data and SCSI pages, the board serial
// in the SMBIOS table.
#include <cctype>
#include <cstring>

#include "host/sysinfo.h"
#include "host/text.h"

namespace host {

std::string identify_serial(std::string_view identify) {
  constexpr size_t kSerialOffset = 20, kSerialLength = 20;  // words 10 to 19
  if (identify.size() < kSerialOffset + kSerialLength) return {};
  std::string serial(identify.substr(kSerialOffset, kSerialLength));
  serial.resize(std::strlen(serial.c_str()));
  while (!serial.empty() && std::isspace(static_cast<unsigned char>(serial.back()))) {
    serial.pop_back();
  }
  return serial;
}

std::string vpd_serial(std::string_view page) {
  if (page.size() < 4 || static_cast<uint8_t>(page[1]) != 0x80) return {};
  const size_t length = static_cast<uint8_t>(page[2]) << 8 | static_cast<uint8_t>(page[3]);
  std::string serial(page.substr(4, length));
  serial.resize(std::strlen(serial.c_str()));
  return trim_space(serial);
}

std::string board_serial(const SystemTables& tables) {
  if (!tables.smbios.empty()) {
    for (const SmbiosStructure& s : parse_smbios(tables.smbios)) {
      if (s.type == 2 && !s.String(0x07).empty()) return s.String(0x07);
    }
    return {};
  }
  const auto serial = tables.dmi_id.find("board_serial");
  return serial == tables.dmi_id.end() ? std::string() : serial->second;
}

}  // namespace host
