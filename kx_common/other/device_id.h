// kx_common::other_helper: the device ID, 32 uppercase hexadecimal digits identifying this machine,
// made from facts about its hardware. Nothing is cached: every call collects the facts again. A
// fact that cannot be had is an empty field, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx_common::other_helper {

std::string get_device_id();
// The uppercase MD5 of the hardware text; "" when the text is empty.
std::string get_hardware_digest();
// "|" row "|" row "|" row "|" row "|" and, when the permanent MAC is known, the MAC and "|";
// at most buffer_size - 1 bytes and a terminating zero. Returns the length.
size_t collect_hardware_text(char* buffer, size_t buffer_size, uint32_t timeout_ms);
// The first result row of a WMIC query text ("wmic cpu get ..."), as documented for wmic_query's
// row rules. The host answers the queries itself, so the time-out has nothing to wait for.
size_t wmic_query(char* out, size_t out_size, const char* query, uint32_t timeout_ms);
// The permanent address of the first adapter as "%02X:%02X:%02X:%02X:%02X:%02X" (18 bytes).
bool get_permanent_mac(char* out);
// Returns the machine digest and hands out the machine information text.
std::string get_machine_info(std::string& info_text);

// The collectors of the machine information: each clears its buffer and returns 0 when it wrote
// its fact, non-zero otherwise.
int get_mac_text(char* out, size_t size);
int get_board_serial(char* out, size_t size);
int get_host_name(char* out, size_t size);
int get_disk_serial(char* out, size_t size);

// ---- The rules above, on given facts ----

// The row rules: the text up to its first zero byte; the line after the first line break, up to
// the next one; white space at both ends removed; kept only from two characters on. Copies at
// most out_size - 1 bytes and a zero; returns the number copied.
size_t wmic_first_row(std::string_view captured, char* out, size_t out_size);
// The hardware text from the captured answers of the four queries (in query order) and the MAC
// text ("" when unknown).
size_t assemble_hardware_text(char* buffer, size_t buffer_size,
                              const std::vector<std::string>& answers, std::string_view mac_text);
// A base board serial as it is kept: cut to 99 bytes; "" when empty or one character throughout.
std::string keep_board_serial(std::string_view serial);

struct MachineFacts {
  std::string mac;
  std::string board_serial;
  std::string host_name;
  std::string disk_serial;
};
// The digest leaves the host name out, so renaming the computer does not change it.
std::string machine_digest(const MachineFacts& facts);
std::string machine_info_text(const MachineFacts& facts);
std::string device_id_from(std::string_view hardware_digest, std::string_view machine_digest,
                           std::string_view machine_info_text);

}  // namespace kx_common::other_helper
