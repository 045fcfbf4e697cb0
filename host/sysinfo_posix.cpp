// Live facts of a Linux machine: tables for the WMIC answers, adapters, board, host and disks.
#include "host/sysinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/hdreg.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "host/kernel_files.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace host {
namespace {

constexpr size_t kMaxDisks = 16;

// A folder that cannot be opened gives an empty list. readdir promises no order, so the names are
// sorted to give repeated calls the same one. They compare as text: "nvme10n1" comes before
// "nvme2n1".
std::vector<std::string> directory_names(const char* folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Windows reads the processor id with CPUID; so do we where the instruction exists.
std::string cpuid_processor_id() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return {};
  // Sixteen hex digits and the closing zero. EDX goes first: EDX 0x1 and EAX 0x2 give
  // "0000000100000002".
  char text[17];
  std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
  return text;
#else
  return {};
#endif
}

// Physical disks: block devices backed by a device (not loop, zram, device-mapper), without
// optical drives, which Windows does not count as disk drives.
std::vector<std::string> disk_names() {
  std::vector<std::string> disks;
  for (const std::string& name : directory_names("/sys/block")) {
    if (name.starts_with("sr") || read_kernel_link("/sys/block/" + name + "/device").empty()) {
      continue;
    }
    disks.push_back(name);
    // The limit counts the disks kept, not the entries skipped above.
    if (disks.size() == kMaxDisks) break;
  }
  return disks;
}

// Takes the first source with any text: the two sysfs files in turn, then the raw VPD page, which
// still has its header and is decoded by vpd_serial.
std::string sysfs_disk_serial(const std::string& name) {
  const std::string base = "/sys/block/" + name;
  for (const char* file : {"/device/serial", "/serial"}) {
    std::string serial = read_kernel_value(base + file);
    if (!serial.empty()) return serial;
  }
  std::string page;
  return read_kernel_file(base + "/device/vpd_pg80", page) ? vpd_serial(page) : std::string();
}

// Finds the adapter in one pass. Hardware beats virtual whatever the indexes are; within one kind
// the lower ifindex wins. With docker0 (virtual, 3), eth0 (hardware, 5) and eth1 (hardware, 4),
// the choice moves from docker0 to eth0 to eth1. The result is "" when no adapter qualifies.
std::string first_adapter() {
  std::string best;
  bool best_hardware = false;
  long best_index = 0;
  for (const std::string& name : directory_names("/sys/class/net")) {
    const std::string base = "/sys/class/net/" + name;
    constexpr const char* kLoopback = "772";  // ARPHRD_LOOPBACK
    if (read_kernel_value(base + "/type") == kLoopback) continue;
    if (read_kernel_value(base + "/addr_len") != "6") continue;
    // Only adapters backed by a device have this link; bridges and tunnels do not.
    const bool hardware = !read_kernel_link(base + "/device").empty();
    const long index = std::strtol(read_kernel_value(base + "/ifindex").c_str(), nullptr, 10);
    // A virtual adapter met after a hardware one fails all three tests, even with a lower index.
    if (best.empty() || (hardware && !best_hardware) ||
        (hardware == best_hardware && index < best_index)) {
      best = name;
      best_hardware = hardware;
      best_index = index;
    }
  }
  return best;
}

// Fills mac only after all six fields have been read, so a failure leaves the caller's bytes as
// they were.
bool parse_mac(const std::string& text, uint8_t mac[6]) {
  unsigned bytes[6];
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &bytes[0], &bytes[1], &bytes[2],
                  &bytes[3], &bytes[4], &bytes[5]) != 6) {
    return false;
  }
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(bytes[i]);
  return true;
}

}  // namespace

// The adapter is chosen once here, so both MAC queries on the same tables speak of the same one.
// The dmi_id values are read even when the SMBIOS table is there, but board_serial uses them only
// when that table is empty.
SystemTables read_system_tables() {
  SystemTables tables;
  read_kernel_file("/sys/firmware/dmi/tables/DMI", tables.smbios);
  for (const char* name : {"board_vendor", "board_name", "board_serial"}) {
    tables.dmi_id[name] = read_kernel_value(std::string("/sys/class/dmi/id/") + name);
  }
  read_kernel_file("/proc/cpuinfo", tables.cpuinfo);
  tables.processor_id = cpuid_processor_id();
  for (const std::string& name : disk_names()) {
    tables.disks.push_back(
        {name, read_kernel_value("/sys/block/" + name + "/device/model"), sysfs_disk_serial(name)});
  }
  tables.adapter = first_adapter();
  return tables;
}

bool permanent_mac(const SystemTables& tables, uint8_t mac[6]) {
  const std::string& adapter = tables.adapter;
  // IFNAMSIZ counts the closing zero. A name of that length or more would leave ifr_name without
  // one or overrun it in the copy below.
  if (adapter.empty() || adapter.size() >= IFNAMSIZ) return false;
  // Nothing is sent through this socket; the ioctl only needs a descriptor to go through.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  constexpr uint32_t kRoom = 32;
  // The kernel writes the address right behind the structure, so both share one buffer, aligned
  // for the structure at its start.
  alignas(ethtool_perm_addr) unsigned char request[sizeof(ethtool_perm_addr) + kRoom] = {};
  auto* perm = reinterpret_cast<ethtool_perm_addr*>(request);
  perm->cmd = ETHTOOL_GPERMADDR;
  // Goes in as the room for the address and comes back as the address length, so it is compared
  // with 6 only after the ioctl has succeeded.
  perm->size = kRoom;
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, adapter.c_str(), adapter.size());
  ifr.ifr_data = reinterpret_cast<char*>(request);
  const bool answered = ioctl(fd, SIOCETHTOOL, &ifr) == 0 && perm->size == 6;
  close(fd);
  if (!answered) return false;
  const unsigned char* address = request + sizeof(ethtool_perm_addr);
  // Adapters that know no burned-in address report zeros.
  if (std::all_of(address, address + 6, [](unsigned char b) { return b == 0; })) return false;
  std::memcpy(mac, address, 6);
  return true;
}

// The tables only name the adapter; its address is read afresh on each call, so a change made
// since they were filled shows up here.
bool current_mac(const SystemTables& tables, uint8_t mac[6]) {
  return !tables.adapter.empty() &&
         parse_mac(read_kernel_value("/sys/class/net/" + tables.adapter + "/address"), mac);
}

// Only the adapter is filled in, as the overload looks at nothing else in the tables.
bool permanent_mac(uint8_t mac[6]) {
  SystemTables tables;
  tables.adapter = first_adapter();
  return permanent_mac(tables, mac);
}

bool current_mac(uint8_t mac[6]) {
  SystemTables tables;
  tables.adapter = first_adapter();
  return current_mac(tables, mac);
}

std::string board_serial() {
  SystemTables tables;
  if (!read_kernel_file("/sys/firmware/dmi/tables/DMI", tables.smbios)) {
    // Needed only on this path: the overload does not look at dmi_id once it has a table.
    tables.dmi_id["board_serial"] = read_kernel_value("/sys/class/dmi/id/board_serial");
  }
  return board_serial(tables);
}

std::string host_name() {
  char name[256] = {};
  // A name cut to fit may come back without its closing zero; the last byte, kept out of the call,
  // supplies it.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string disk_serial() {
  SystemTables tables;
  for (const std::string& name : disk_names()) {
    // The model stays empty because the serial search below does not use it.
    tables.disks.push_back({name, {}, sysfs_disk_serial(name)});
  }
  return disk_serial(tables);
}

// Asks the disks themselves first and falls back to the sysfs serials only when none answers. In
// both passes a later disk replaces an earlier one: if sda answers "A" and sdb answers "B", the
// result is "B".
std::string disk_serial(const SystemTables& tables) {
  bool answered = false;
  std::string serial;
  for (const DiskFacts& disk : tables.disks) {
    const int fd = open(("/dev/" + disk.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    char identify[512] = {};
    if (ioctl(fd, HDIO_GET_IDENTITY, identify) == 0) {
      // Kept apart from serial because a disk may answer with a blank one; that still counts and
      // rules out the fallback.
      answered = true;
      serial = identify_serial(std::string_view(identify, sizeof identify));
    }
    close(fd);
  }
  if (answered) return serial;
  for (const DiskFacts& disk : tables.disks) {
    // Unlike the first pass, this one skips blanks: "X" followed by "" gives "X".
    if (!disk.serial.empty()) serial = disk.serial;
  }
  return serial;
}

}  // namespace host
