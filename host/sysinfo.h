// Hardware facts of the machine, answered the way the Windows tools of the device identity
// answered them: the text tables of four WMIC queries, adapter addresses, the board serial, the
// host name and a disk serial. Every fact that cannot be had is empty; nothing here fails loudly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One structure of the SMBIOS table.
struct SmbiosStructure {
  uint8_t type = 0;
  std::string formatted;             // the formatted area, its 4-byte header included
  std::vector<std::string> strings;  // the string set; the table counts from 1

  uint8_t Byte(size_t offset) const;  // 0 past the formatted area
  uint16_t Word(size_t offset) const;
  // The string whose number is the byte at offset; "" for number 0 or a missing string.
  std::string String(size_t offset) const;
};

// The structures of a raw SMBIOS table (/sys/firmware/dmi/tables/DMI), up to the end-of-table
// structure; a truncated structure ends the list.
std::vector<SmbiosStructure> parse_smbios(std::string_view table);

struct DiskFacts {
  std::string name;  // kernel name, as "sda"
  std::string model;
  std::string serial;  // from sysfs
};

// What the answers are made from, as read from the system (or a fixture).
struct SystemTables {
  std::string smbios;                         // raw table; "" when it cannot be read
  std::map<std::string, std::string> dmi_id;  // /sys/class/dmi/id files, used without a table
  std::string cpuinfo;                        // /proc/cpuinfo
  std::string processor_id;                   // CPUID leaf 1 as EDX:EAX hex, "" off x86
  std::vector<DiskFacts> disks;               // physical disks in name order, at most 16
  std::string adapter;                        // the first network adapter (see permanent_mac)
};

SystemTables read_system_tables();

// The output of "wmic cpu|baseboard|memorychip|diskdrive get <properties>": a header line of the
// property names in wmic's order, one row per device, columns padded with blanks, lines ending in
// CR CR LF as wmic writes them into a pipe. "" for a query it does not know or with no device.
std::string wmic_answer(std::string_view query, const SystemTables& tables);

// The serial in identify data as the kernel returns it (words 10 to 19, already high byte first),
// with white space at its end removed.
std::string identify_serial(std::string_view identify);
// The serial in a SCSI unit serial number page (VPD 0x80), trimmed.
std::string vpd_serial(std::string_view page);

// The first network adapter: hardware adapters before virtual ones, then in interface order;
// loopback and adapters without a 6-byte address are skipped.
bool permanent_mac(uint8_t mac[6]);
bool current_mac(uint8_t mac[6]);
// The first non-empty base board serial.
std::string board_serial();
// The same three for the adapter and board of tables read a moment before: one device ID looks at
// each of them twice.
bool permanent_mac(const SystemTables& tables, uint8_t mac[6]);
bool current_mac(const SystemTables& tables, uint8_t mac[6]);
std::string board_serial(const SystemTables& tables);
std::string host_name();
// The identify-data serial of the last disk that answers the identify request; without one, the
// sysfs serial of the last disk that has one.
std::string disk_serial();
// The same for the disks of tables read a moment before, whose sysfs serials are not read again:
// on a virtual machine each read of one waits for the device.
std::string disk_serial(const SystemTables& tables);

}  // namespace host
