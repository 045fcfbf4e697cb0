/*
 * Derives a machine identifier by hashing text made from hardware facts. One path turns four query
 * answers and the permanent MAC into a text split by bars and takes its MD5; the other joins the
 * current MAC, board serial, host name and disk serial with commas, as readable text and, with a
 * constant in place of the host name, as a second MD5. get_device_id runs both on one reading of
 * the system tables and hashes the results together. Field order, separators, cut lengths and the
 * empty fields left by missing facts all feed the hashes, so changing any of them changes the
 * identifier.
 */
#include "kx_common/other/device_id.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/sysinfo.h"
#include "kx_common/other/other.h"
#include "kx_common/process/process_helper.h"

namespace kx_common::other_helper {
namespace {

// The order here is the order of the rows in the hardware text, so moving or rewording an entry
// can change the digest.
constexpr const char* kQueries[] = {
    "wmic cpu get Manufacturer, Name, processorid",
    "wmic baseboard get Manufacturer, Product, SerialNumber",
    "wmic memorychip get Manufacturer, PartNumber, SerialNumber",
    "wmic diskdrive get Model, SerialNumber",
};
constexpr size_t kCaptureSize = 4095;  // of a 4096-byte capture buffer
constexpr size_t kHardwareTextSize = 40950;
constexpr size_t kFactSize = 255;
constexpr size_t kBoardSerialSize = 100;
// Stands where the host name would be, so that renaming the computer keeps the digest.
constexpr const char* kHostNameStandIn = "9C3F61A2-E85B0D47F1C6";

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string capture_query(const char* query, const host::SystemTables& tables) {
  std::string answer = host::wmic_answer(query, tables);
  // If the cut removes the second line break, wmic_first_row finds no complete row and the field
  // stays empty.
  if (answer.size() > kCaptureSize) answer.resize(kCaptureSize);
  return answer;
}

// Copies a fact into a collector's buffer; at most size - 1 bytes.
int put_fact(const std::string& fact, char* out, size_t size) {
  // An empty fact leaves the buffer as the caller cleared it and reports 1.
  if (fact.empty()) return 1;
  const size_t count = std::min(fact.size(), size - 1);
  std::memcpy(out, fact.data(), count);
  out[count] = '\0';
  return 0;
}

// Refusing size 0 here also keeps size - 1 in put_fact from wrapping round.
bool clear(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  std::memset(out, 0, size);
  return true;
}

// "AA:BB:CC:DD:EE:FF" into 18 bytes.
void colon_mac_text(const uint8_t mac[6], char* out) {
  // Six digit pairs and five colons make 17 characters; the terminator is the 18th.
  std::snprintf(out, 18, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
}

// "AABBCCDDEEFF" into a cleared buffer.
int plain_mac_text(const uint8_t mac[6], char* out, size_t size) {
  // Twelve digits and a zero make 13, and size must be greater than that, so 14 is the smallest
  // buffer accepted.
  if (2 * 6 + 1 >= size) return 1;
  // Each call writes two digits and a zero; the next pair overwrites that zero, and the last one
  // ends the text.
  for (size_t i = 0; i < 6; ++i) std::snprintf(out + 2 * i, 3, "%02X", mac[i]);
  return 0;
}

}  // namespace

size_t wmic_first_row(std::string_view captured, char* out, size_t out_size) {
  if (out == nullptr || out_size == 0) return 0;
  const std::string_view text = captured.substr(0, captured.find('\0'));
  const size_t first = text.find('\n');
  // On every return of 0, out is left untouched, so callers must not expect a terminator then.
  if (first == std::string_view::npos) return 0;
  const size_t second = text.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  // For "Name\n  AB \n" the breaks are at 4 and 10, so the row is the five characters "  AB ",
  // trimmed to "AB". Trimming also removes the carriage return of a "\r\n" line end.
  std::string_view row = text.substr(first + 1, second - first - 1);
  while (!row.empty() && is_space(row.front())) row.remove_prefix(1);
  while (!row.empty() && is_space(row.back())) row.remove_suffix(1);
  if (row.size() < 2) return 0;
  const size_t count = std::min(row.size(), out_size - 1);
  std::memcpy(out, row.data(), count);
  out[count] = '\0';
  return count;
}

size_t assemble_hardware_text(char* buffer, size_t buffer_size,
                              const std::vector<std::string>& answers, std::string_view mac_text) {
  if (buffer == nullptr || buffer_size == 0) return 0;
  // One byte is held back for the terminator, so length never passes usable and the last write
  // stays inside the buffer.
  const size_t usable = buffer_size - 1;
  size_t length = 0;
  // Once the text is full, further bars are dropped without an error.
  const auto bar = [&] {
    if (length < usable) buffer[length++] = '|';
  };
  bar();
  for (const std::string& answer : answers) {
    // The size passed is the room left plus the terminator's byte, so it is at least 1. The zero
    // written after a row is overwritten by the next bar. A missing row adds nothing but keeps its
    // bar: rows "AB" and none with MAC text "M" give "|AB||M|".
    length += wmic_first_row(answer, buffer + length, usable - length + 1);
    bar();
  }
  if (!mac_text.empty()) {
    const size_t count = std::min(mac_text.size(), usable - length);
    std::memcpy(buffer + length, mac_text.data(), count);
    length += count;
    bar();
  }
  buffer[length] = '\0';
  return length;
}

size_t wmic_query(char* out, size_t out_size, const char* query, uint32_t /*timeout_ms*/) {
  if (query == nullptr) return 0;
  return wmic_first_row(capture_query(query, host::read_system_tables()), out, out_size);
}

namespace {

// The four queries are answered from one reading of the system's tables.
size_t hardware_text(const host::SystemTables& tables, char* buffer, size_t buffer_size) {
  std::vector<std::string> answers;
  for (const char* query : kQueries) answers.push_back(capture_query(query, tables));
  uint8_t mac[6];
  char mac_text[18] = {};
  // Without a permanent address mac_text stays "", and the assembly then leaves out both the field
  // and its bar.
  if (host::permanent_mac(tables, mac)) colon_mac_text(mac, mac_text);
  return assemble_hardware_text(buffer, buffer_size, answers, mac_text);
}

std::string hardware_digest(const host::SystemTables& tables) {
  // Only 40950 of the 40960 bytes are offered, so the text is at most 40949 bytes long and always
  // terminated for md5_hex.
  std::vector<char> text(40960, '\0');
  if (hardware_text(tables, text.data(), kHardwareTextSize) == 0) return {};
  return md5_hex(text.data());
}

// tables, when given, were read a moment before and stand in for reading the adapter, the board
// and the disks again.
std::string machine_info(std::string& info_text, const host::SystemTables* tables) {
  // An exception during collection becomes an empty digest instead of reaching the caller.
  try {
    // Zeroed buffers make a fact that could not be had an empty field, which is why the
    // collectors' return values can be ignored. The slots follow MachineFacts: MAC, board, host
    // name, disk.
    char buffers[4][kFactSize] = {};
    enable_debug_privilege(true);
    if (tables == nullptr) {
      get_mac_text(buffers[0], kFactSize);
      get_board_serial(buffers[1], kFactSize);
      get_disk_serial(buffers[3], kFactSize);
    } else {
      uint8_t mac[6];
      // This is the current address without colons, whereas the hardware text holds the permanent
      // one with colons.
      if (host::current_mac(*tables, mac)) plain_mac_text(mac, buffers[0], kFactSize);
      put_fact(keep_board_serial(host::board_serial(*tables)), buffers[1], kFactSize);
      put_fact(host::disk_serial(*tables), buffers[3], kFactSize);
    }
    // The host name is asked for separately in both cases, even when tables are given.
    get_host_name(buffers[2], kFactSize);
    enable_debug_privilege(false);
    const MachineFacts facts{buffers[0], buffers[1], buffers[2], buffers[3]};
    info_text = machine_info_text(facts);
    return machine_digest(facts);
  } catch (...) {
    return {};
  }
}

}  // namespace

size_t collect_hardware_text(char* buffer, size_t buffer_size, uint32_t /*timeout_ms*/) {
  return hardware_text(host::read_system_tables(), buffer, buffer_size);
}

std::string get_hardware_digest() {
  return hardware_digest(host::read_system_tables());
}

bool get_permanent_mac(char* out) {
  uint8_t mac[6];
  if (out == nullptr || !host::permanent_mac(mac)) return false;
  colon_mac_text(mac, out);
  return true;
}

int get_mac_text(char* out, size_t size) {
  uint8_t mac[6];
  // clear runs first, so the buffer is emptied even when no address is found.
  if (!clear(out, size) || !host::current_mac(mac)) return 1;
  return plain_mac_text(mac, out, size);
}

std::string keep_board_serial(std::string_view serial) {
  // The cut comes before the repetition test, so only the first 99 bytes decide. "00000000" is
  // dropped, and so is a serial of a single character.
  serial = serial.substr(0, kBoardSerialSize - 1);
  if (serial.empty() || serial.find_first_not_of(serial.front()) == std::string_view::npos) {
    return {};
  }
  return std::string(serial);
}

int get_board_serial(char* out, size_t size) {
  if (!clear(out, size)) return 1;
  return put_fact(keep_board_serial(host::board_serial()), out, size);
}

int get_host_name(char* out, size_t size) {
  if (!clear(out, size)) return 1;
  const std::string name = host::host_name();
  // gethostname fails rather than cut a name that does not fit.
  return name.size() < size ? put_fact(name, out, size) : 1;
}

int get_disk_serial(char* out, size_t size) {
  if (!clear(out, size)) return 1;
  return put_fact(host::disk_serial(), out, size);
}

std::string machine_digest(const MachineFacts& facts) {
  // Missing facts keep their commas, so a value cannot slide into a neighbouring field.
  return md5_hex(string_format("%s,%s,%s,%s", facts.mac.c_str(), facts.board_serial.c_str(),
                               kHostNameStandIn, facts.disk_serial.c_str())
                     .c_str());
}

std::string machine_info_text(const MachineFacts& facts) {
  return string_format("%s,%s,%s,%s", facts.mac.c_str(), facts.board_serial.c_str(),
                       facts.host_name.c_str(), facts.disk_serial.c_str());
}

std::string get_machine_info(std::string& info_text) {
  return machine_info(info_text, nullptr);
}

std::string device_id_from(std::string_view hardware_digest, std::string_view machine_digest,
                           std::string_view machine_info_text) {
  // The parts are joined without separators, and an empty part adds nothing. The host name enters
  // through machine_info_text, so this result depends on it although machine_digest does not.
  std::string joined(hardware_digest);
  joined += machine_digest;
  joined += machine_info_text;
  return md5_hex(joined.c_str());
}

std::string get_device_id() {
  // Both digests are of one moment: the adapter, the board and the disks are read once for the two.
  const host::SystemTables tables = host::read_system_tables();
  const std::string hardware = hardware_digest(tables);
  std::string info;
  const std::string machine = machine_info(info, &tables);
  return device_id_from(hardware, machine, info);
}

}  // namespace kx_common::other_helper
