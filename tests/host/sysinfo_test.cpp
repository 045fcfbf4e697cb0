/*
 * Builds firmware tables, cpuinfo text and disk lists in memory, checks the parsers and the
 * wmic-style answers made from them, then runs the same functions on the real machine. structure()
 * encodes one SMBIOS record, the helpers after it fill in boards, memory and processors, and
 * fixture_table() joins them into the table that several tests put in SystemTables::smbios.
 * Expected answers are exact text, so changing a fixture string also changes column widths in
 * those tests. The live tests compare one reading of the system with another, or with sysfs and
 * /proc, and accept a machine that lacks a device.
 */
#include "host/sysinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// One SMBIOS structure: the formatted area of the given length with the bytes set at their
// offsets, then the string set.
std::string structure(uint8_t type, size_t length, const std::map<size_t, uint8_t>& bytes,
                      const std::vector<std::string>& strings) {
  // The length covers the header too, and its two handle bytes stay zero. It must exceed each
  // offset in bytes, because the writes below are not range-checked.
  std::string formatted(length, '\0');
  formatted[0] = static_cast<char>(type);
  formatted[1] = static_cast<char>(length);
  for (const auto& [offset, value] : bytes) formatted[offset] = static_cast<char>(value);
  std::string set;
  // Each string carries its own NUL and the set one more: {"AB"} becomes 41 42 00 00. An empty
  // string in the list would therefore end the set early.
  for (const std::string& s : strings) set += s + '\0';
  return formatted + (strings.empty() ? std::string(2, '\0') : set + '\0');
}

// Bytes 4 to 7 are string numbers counted from 1, so the serial at offset 7 is the fourth string.
// Offset 8 stays 0, which stands for no string.
std::string board() {
  return structure(2, 0x0F, {{4, 1}, {5, 2}, {6, 3}, {7, 4}},
                   {"ASUSTeK COMPUTER INC.", "PRIME B450M-A", "Rev X.0x", "190436767800123"});
}

// The size is stored low byte first: 8192 is 0x2000, so 0x0C gets 00 and 0x0D gets 20. The strings
// must come as manufacturer, serial, part number, since offsets 0x17, 0x18 and 0x1A point at them
// in that order.
std::string memory(uint16_t size_mb, const std::vector<std::string>& strings) {
  return structure(17, 0x22,
                   {{0x0C, size_mb & 0xFF}, {0x0D, size_mb >> 8}, {0x17, 1}, {0x18, 2}, {0x1A, 3}},
                   strings);
}

// The manufacturer is string 1 and the name string 2. The answer prints the id with EDX first, so
// these eight bytes read BFEBFBFF000906EA.
std::string processor() {
  // Processor id as SMBIOS keeps it: EAX 000906EA, then EDX BFEBFBFF, little-endian.
  return structure(4, 0x1A,
                   {{0x07, 1},
                    {0x08, 0xEA},
                    {0x09, 0x06},
                    {0x0A, 0x09},
                    {0x0B, 0x00},
                    {0x0C, 0xFF},
                    {0x0D, 0xFB},
                    {0x0E, 0xEB},
                    {0x0F, 0xBF},
                    {0x10, 2}},
                   {"Intel(R) Corporation", "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"});
}

// Tests address the parsed list by position: 0 BIOS, 1 processor, 2 board, 3 the one without
// strings, 4 to 6 memory, 7 the end marker. Inserting a structure shifts those indexes.
std::string fixture_table() {
  return structure(0, 0x18, {{4, 1}}, {"American Megatrends Inc."}) + processor() + board() +
         structure(32, 0x0B, {}, {}) +  // no strings: two zero bytes
         memory(8192, {"Samsung", "3A1B2C3D", "M378A1K43CB2-CTD    "}) +
         memory(0, {"Unknown", "Empty slot", "none"}) +
         memory(16384, {"Kingston", "0F0E0D0C", "KHX3200C16D4/16GX"}) + structure(127, 4, {}, {}) +
         board();  // nothing after the end counts
}

TEST(ParseSmbios, ReadsStructuresAndStringSets) {
  const std::vector<host::SmbiosStructure> list = host::parse_smbios(fixture_table());
  // The end marker of type 127 is itself kept as the eighth entry; the board behind it would be a
  // ninth.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[2].type, 2);
  EXPECT_EQ(list[2].String(0x07), "190436767800123");
  EXPECT_EQ(list[2].String(0x08), "");  // string number 0
  EXPECT_EQ(list[3].type, 32);
  EXPECT_TRUE(list[3].strings.empty());
  EXPECT_EQ(list[4].Word(0x0C), 8192);
  // String() keeps the trailing blanks, and they later count towards the column width.
  EXPECT_EQ(list[4].String(0x1A), "M378A1K43CB2-CTD    ");
  EXPECT_EQ(list[7].type, 127);
  EXPECT_EQ(list[4].Byte(0x40), 0);  // past the formatted area
}

TEST(ParseSmbios, TruncatedTableKeepsWhatWasWhole) {
  const std::string table = fixture_table();
  // The first structure takes 24 formatted bytes, 24 characters and two NULs, 50 in all. The cuts
  // then fall in the processor's header, in its formatted area, and just before the NUL that
  // closes its string set. In each case the processor is dropped whole.
  const size_t cut = structure(0, 0x18, {{4, 1}}, {"American Megatrends Inc."}).size();
  for (size_t length : {cut + 3, cut + 10, cut + processor().size() - 1}) {
    const std::vector<host::SmbiosStructure> list = host::parse_smbios(table.substr(0, length));
    ASSERT_EQ(list.size(), 1u) << length;
    EXPECT_EQ(list[0].String(0x04), "American Megatrends Inc.");
  }
  // A length byte below the header size ends the walk instead of looping.
  EXPECT_TRUE(host::parse_smbios(std::string("\x02\x01\x00\x00\x00\x00", 6)).empty());
}

TEST(WmicAnswer, BaseboardInWmicShape) {
  host::SystemTables tables;
  tables.smbios = fixture_table();
  // A column is as wide as its longest cell, header included, plus two blanks: the 21 characters
  // of the vendor give 23. An empty line closes the answer.
  const std::string expected =
      "Manufacturer           Product        SerialNumber     \r\r\n"
      "ASUSTeK COMPUTER INC.  PRIME B450M-A  190436767800123  \r\r\n"
      "\r\r\n";
  EXPECT_EQ(host::wmic_answer("wmic baseboard get Manufacturer, Product, SerialNumber", tables),
            expected);
  // Properties are matched without case and listed in wmic's order, whatever was asked.
  EXPECT_EQ(host::wmic_answer("wmic BaseBoard get serialnumber,PRODUCT , manufacturer", tables),
            expected);
}

TEST(WmicAnswer, MemoryChipsSkipEmptySlots) {
  host::SystemTables tables;
  tables.smbios = fixture_table();
  // The slot of size 0 gives no row although it has strings. The Samsung part number is 16
  // characters plus its four stored blanks, so the column is 20 wide plus two, and the 17
  // characters of the Kingston part are padded to the same 22.
  EXPECT_EQ(host::wmic_answer("wmic memorychip get Manufacturer, PartNumber, SerialNumber", tables),
            "Manufacturer  PartNumber            SerialNumber  \r\r\n"
            "Samsung       M378A1K43CB2-CTD      3A1B2C3D      \r\r\n"
            "Kingston      KHX3200C16D4/16GX     0F0E0D0C      \r\r\n"
            "\r\r\n");
}

TEST(WmicAnswer, ProcessorsOnePerSocket) {
  host::SystemTables tables;
  // All four blocks say processor 0, so only the physical id can tell them apart: ids 0, 0, 1, 1
  // make two rows.
  for (const char* socket : {"0", "0", "1", "1"}) {
    tables.cpuinfo += std::string(
                          "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: "
                          "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nphysical id\t: ") +
                      socket + "\nflags\t\t: fpu vme\n\n";
  }
  // There is one processor id for the whole machine, and it is repeated in each socket's row.
  tables.processor_id = "BFEBFBFF00050654";
  EXPECT_EQ(host::wmic_answer("wmic cpu get Manufacturer, Name, processorid", tables),
            "Manufacturer  Name                                      ProcessorId       \r\r\n"
            "GenuineIntel  Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz  BFEBFBFF00050654  \r\r\n"
            "GenuineIntel  Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz  BFEBFBFF00050654  \r\r\n"
            "\r\r\n");
}

TEST(WmicAnswer, ProcessorFromSmbiosWhereCpuinfoSaysLess) {
  host::SystemTables tables;
  tables.smbios = fixture_table();
  // Neither vendor_id nor model name is present, so manufacturer and name come from the type 4
  // structure. processor_id is left empty as well, which makes the id come from there too.
  tables.cpuinfo = "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n\n";
  EXPECT_EQ(
      host::wmic_answer("wmic cpu get Manufacturer, Name, processorid", tables),
      "Manufacturer          Name                                     ProcessorId       \r\r\n"
      "Intel(R) Corporation  Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  BFEBFBFF000906EA  \r\r\n"
      "\r\r\n");
}

TEST(WmicAnswer, BoardFromDmiFilesWithoutTable) {
  host::SystemTables tables;
  // The line break at the end of a DMI value is not part of the cell. The empty serial still fills
  // its column, 12 characters of header plus two, with blanks.
  tables.dmi_id = {
      {"board_vendor", "Dell Inc.\n"}, {"board_name", "0X8DXD\n"}, {"board_serial", ""}};
  EXPECT_EQ(host::wmic_answer("wmic baseboard get Manufacturer, Product, SerialNumber", tables),
            "Manufacturer  Product  SerialNumber  \r\r\n"
            "Dell Inc.     0X8DXD                 \r\r\n"
            "\r\r\n");
}

TEST(WmicAnswer, DiskDrivesInNameOrder) {
  host::SystemTables tables;
  // A disk without model and serial keeps its row, unlike an empty memory slot: 25 + 2 + 14 + 2 =
  // 43 blanks.
  tables.disks = {{"nvme0n1", "Samsung SSD 970 EVO 500GB", "S466NX0K123456"}, {"vda", "", ""}};
  EXPECT_EQ(host::wmic_answer("wmic diskdrive get Model, SerialNumber", tables),
            "Model                      SerialNumber    \r\r\n"
            "Samsung SSD 970 EVO 500GB  S466NX0K123456  \r\r\n"
            "                                           \r\r\n"
            "\r\r\n");
}

TEST(WmicAnswer, NothingForWhatItCannotAnswer) {
  host::SystemTables tables;
  tables.smbios = fixture_table();
  // One unknown property voids the whole answer, even beside a known one. A refused query and a
  // query that finds no device both give the empty string, so a caller cannot tell them apart.
  for (const char* query : {
           "wmic bios get SerialNumber",               // unknown alias
           "wmic baseboard get Manufacturer, Colour",  // unknown property
           "wmi baseboard get Manufacturer",           // not wmic
           "wmic baseboard list Manufacturer",         // not get
           "wmic baseboard get",                       // no property
           "wmic diskdrive get Model, SerialNumber",   // no device
           "",
       }) {
    EXPECT_EQ(host::wmic_answer(query, tables), "") << query;
  }
  EXPECT_EQ(host::wmic_answer("wmic cpu get Name", host::SystemTables{}), "");
}

TEST(DiskSerialParsers, IdentifyDataAndSerialNumberPage) {
  std::string identify(512, '\0');
  // The serial fills bytes 20 to 39 and is read in stored order, without swapping bytes. Leading
  // blanks stay and trailing ones go.
  identify.replace(20, 20, "    WD-WCC4N1234567 ");
  identify.replace(54, 40, "WDC WD10EZEX-08WN4A0                    ");  // model, words 27-46
  EXPECT_EQ(host::identify_serial(identify), "    WD-WCC4N1234567");
  // With 39 bytes the last byte of the field is missing, which gives nothing, though that byte is
  // only a blank.
  EXPECT_EQ(host::identify_serial(identify.substr(0, 39)), "");
  // The explicit count is needed because the literal holds a NUL, where the serial must end.
  identify.replace(20, 20, "ABC\0DEF             ", 20);
  EXPECT_EQ(host::identify_serial(identify), "ABC");

  // Byte 1 is the page code and bytes 2 and 3 the length, high byte first: 00 0C is 12. Here
  // blanks are trimmed on both sides, unlike in identify_serial.
  EXPECT_EQ(host::vpd_serial(std::string("\x00\x80\x00\x0C  S3Z9NB0K  ", 16)), "S3Z9NB0K");
  // The literal is split because the hex escape would otherwise take in the letters that follow.
  EXPECT_EQ(host::vpd_serial(std::string("\x00\x83\x00\x04"
                                         "abcd",
                                         8)),
            "");  // another page
  // The page claims 64 bytes and holds five; reading stops at the end of the data.
  EXPECT_EQ(host::vpd_serial(std::string("\x00\x80\x00\x40"
                                         "short",
                                         9)),
            "short");
  EXPECT_EQ(host::vpd_serial(std::string("\x00\x80", 2)), "");
}

// Read from tables, the serial is the one reading the disks again gives, and without an answer
// to the identify request it is the sysfs serial of the last disk that has one.
TEST(DiskSerial, FromTablesAsFromTheDisks) {
  EXPECT_EQ(host::disk_serial(host::read_system_tables()), host::disk_serial());
  host::SystemTables tables;
  // No device is expected under these names, so the identify request gets no answer and only the
  // serials in the table are left.
  tables.disks = {
      {"kx-no-disk-a", "", "FIRST"}, {"kx-no-disk-b", "", "SECOND"}, {"kx-no-disk-c", "", ""}};
  EXPECT_EQ(host::disk_serial(tables), "SECOND");
  EXPECT_EQ(host::disk_serial(host::SystemTables{}), "");
}

// The board serial comes from the table when there is one, else from the DMI files; the adapter
// and the board of the tables are what reading them again gives.
TEST(AdapterAndBoard, FromTablesAsReadAgain) {
  host::SystemTables tables;
  tables.dmi_id = {{"board_serial", "FROM-FILES"}};
  EXPECT_EQ(host::board_serial(tables), "FROM-FILES");
  // dmi_id still holds FROM-FILES from here on, so the next two checks show that a table, once
  // present, rules out the files even when it has no board.
  tables.smbios = fixture_table();
  EXPECT_EQ(host::board_serial(tables), "190436767800123");
  tables.smbios = structure(0, 0x18, {{4, 1}}, {"American Megatrends Inc."});
  EXPECT_EQ(host::board_serial(tables), "");  // a table without a board has no serial

  const host::SystemTables live = host::read_system_tables();
  EXPECT_EQ(host::board_serial(live), host::board_serial());
  uint8_t from_tables[6] = {}, again[6] = {};
  const bool current = host::current_mac(live, from_tables);
  // Both calls must agree on whether there is an address before the bytes are compared, since the
  // buffers mean something only on success.
  ASSERT_EQ(current, host::current_mac(again));
  if (current) {
    EXPECT_EQ(std::memcmp(from_tables, again, 6), 0);
  }
  const bool permanent = host::permanent_mac(live, from_tables);
  ASSERT_EQ(permanent, host::permanent_mac(again));
  if (permanent) {
    EXPECT_EQ(std::memcmp(from_tables, again, 6), 0);
  }
  EXPECT_FALSE(host::current_mac(host::SystemTables{}, from_tables));
}

// Splits an answer at its three-character line breaks: "A\r\r\n\r\r\n" gives "A" and "". Text
// behind the last break fails the test, but the lines found so far are still returned.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\r\n", at)) != std::string::npos; at = end + 3) {
    lines.push_back(text.substr(at, end - at));
  }
  EXPECT_EQ(at, text.size()) << "text after the last line break";
  return lines;
}

TEST(LiveSystem, AnswersInTheDocumentedShape) {
  const host::SystemTables tables = host::read_system_tables();
  const std::pair<const char*, const char*> queries[] = {
      {"wmic cpu get Manufacturer, Name, processorid", "Manufacturer  "},
      {"wmic baseboard get Manufacturer, Product, SerialNumber", "Manufacturer  "},
      {"wmic memorychip get Manufacturer, PartNumber, SerialNumber", "Manufacturer  "},
      {"wmic diskdrive get Model, SerialNumber", "Model  "},
  };
  for (const auto& [query, header] : queries) {
    const std::string answer = host::wmic_answer(query, tables);
    if (answer.empty()) continue;  // a machine without such a device
    const std::vector<std::string> lines = lines_of(answer);
    // The least a non-empty answer can have is a header, one row and the closing empty line.
    ASSERT_GE(lines.size(), 3u) << query;
    EXPECT_TRUE(lines.front().starts_with(header)) << query;
    EXPECT_EQ(lines.back(), "") << query;
    // The header and the closing line are left out; each row between them is padded to the
    // header's length in bytes.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), lines.front().size()) << query;
    }
  }
  if (!tables.processor_id.empty()) {
    // Eight hex digits each for EDX and EAX. The check below relies on the cpu query staying first
    // in queries.
    EXPECT_EQ(tables.processor_id.size(), 16u);
    EXPECT_NE(host::wmic_answer(queries[0].first, tables).find(tables.processor_id),
              std::string::npos);
  }
}

TEST(LiveSystem, MachineFactsOrEmpty) {
  // If the file cannot be read, expected_host stays empty and host_name() must be empty too.
  std::ifstream kernel_name("/proc/sys/kernel/hostname");
  std::string expected_host;
  std::getline(kernel_name, expected_host);
  EXPECT_EQ(host::host_name(), expected_host);

  // Checked only when both sources are absent. Where one exists it may still be unreadable without
  // root, so nothing definite can be expected.
  const bool no_board_facts = !std::filesystem::exists("/sys/firmware/dmi/tables/DMI") &&
                              !std::filesystem::exists("/sys/class/dmi/id/board_serial");
  if (no_board_facts) {
    EXPECT_EQ(host::board_serial(), "");
  }

  // The current address is one of an Ethernet-like adapter's, read here from sysfs on its own;
  // there is one whenever such an adapter exists.
  std::set<std::string> addresses;
  for (const auto& adapter : std::filesystem::directory_iterator("/sys/class/net")) {
    std::ifstream type_file(adapter.path() / "type");
    std::ifstream address_file(adapter.path() / "address");
    std::string type, address;
    // Type 1 is the kernel's number for Ethernet; loopback has another and is left out.
    if (std::getline(type_file, type) && type == "1" && std::getline(address_file, address)) {
      addresses.insert(address);
    }
  }
  uint8_t mac[6] = {};
  const bool current = host::current_mac(mac);
  EXPECT_EQ(current, !addresses.empty());
  if (current) {
    // Six pairs of digits, five colons and the NUL make 18. The digits are lower case because
    // sysfs writes them so.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    EXPECT_TRUE(addresses.contains(text)) << text;
  }
  // An adapter's permanent address, where it has one, is a unicast address and not zero.
  uint8_t permanent[6] = {};
  if (host::permanent_mac(permanent)) {
    // The lowest bit of the first byte marks a group address.
    EXPECT_EQ(permanent[0] & 1, 0);
    EXPECT_NE(std::count(permanent, permanent + 6, 0), 6);
  }

  // Virtual machine disks (vd*) answer no identify request: the serial is then the sysfs serial
  // of the last disk that has one.
  const std::vector<host::DiskFacts> disks = host::read_system_tables().disks;
  // all_of is true for an empty list, so a machine without disks has to be excluded first.
  const bool virtual_disks_only =
      !disks.empty() && std::all_of(disks.begin(), disks.end(), [](const host::DiskFacts& d) {
        return d.name.starts_with("vd");
      });
  if (virtual_disks_only) {
    std::string last;
    for (const host::DiskFacts& disk : disks) {
      std::ifstream serial_file("/sys/block/" + disk.name + "/serial");
      std::string serial;
      // An empty serial does not replace an earlier one; if no disk has a serial, the expected
      // value stays empty.
      if (std::getline(serial_file, serial) && !serial.empty()) last = serial;
    }
    EXPECT_EQ(host::disk_serial(), last);
  }
}

}  // namespace
