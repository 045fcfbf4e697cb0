// Live facts of a Windows machine: the SMBIOS table the firmware hands the system (which WMI's
// board, processor and memory classes are read from), the IP helper's adapter list, NDIS and SMART
// device queries, the storage descriptors of the physical disks and the host name.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <winioctl.h>

#include <cpuid.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/le_bytes.h"
#include "host/sysinfo.h"
#include "host/text.h"

namespace host {
namespace {

constexpr int kMaxDisks = 16;
constexpr DWORD kRawSmbios = 0x52534D42;  // 'RSMB'
constexpr DWORD kNdisQueryGlobalStats = 0x170002;
constexpr DWORD kOidPermanentAddress = 0x01010101;

class Device {
 public:
  Device(const std::wstring& name, DWORD access)
      : handle_(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {}
  ~Device() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The answer's bytes; false when the device is not open or refuses.
  bool Control(DWORD code, const void* in, DWORD in_size, std::string& out) const {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    if (!DeviceIoControl(handle_, code, const_cast<void*>(in), in_size, out.data(),
                         static_cast<DWORD>(out.size()), &returned, nullptr)) {
      return false;
    }
    out.resize(returned);
    return true;
  }

 private:
  HANDLE handle_;
};

std::wstring drive_name(int number) {
  return L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
}

std::string smbios_table() {
  const UINT size = GetSystemFirmwareTable(kRawSmbios, 0, nullptr, 0);
  if (size <= 8) return {};
  std::string raw(size, '\0');
  if (GetSystemFirmwareTable(kRawSmbios, 0, raw.data(), size) != size) return {};
  // RawSMBIOSData: calling method, major and minor version, DMI revision, table length, table.
  const uint32_t length = le::read32(raw, 4);
  return raw.substr(8, std::min<size_t>(length, size - 8));
}

// The processor as the system records it, in the form of /proc/cpuinfo that the WMIC tables read
// (one package: Windows counts sockets the same way).
std::string processor_text() {
  const auto value = [](const wchar_t* name) {
    wchar_t text[256] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    const LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     name, RRF_RT_REG_SZ, nullptr, text, &size);
    return status == ERROR_SUCCESS ? trim_space(wide_to_utf8(text)) : std::string();
  };
  const std::string vendor = value(L"VendorIdentifier");
  const std::string name = value(L"ProcessorNameString");
  if (vendor.empty() && name.empty()) return {};
  return "physical id\t: 0\nvendor_id\t: " + vendor + "\nmodel name\t: " + name + "\n";
}

std::string cpuid_processor_id() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return {};
  char text[17];
  std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
  return text;
}

// The text at an offset of a storage descriptor, without the blanks drives pad it with.
std::string descriptor_text(const std::string& descriptor, uint32_t offset) {
  if (offset == 0 || offset >= descriptor.size()) return {};
  return trim_space(descriptor.c_str() + offset);
}

std::vector<DiskFacts> physical_disks() {
  std::vector<DiskFacts> disks;
  for (int number = 0; number < kMaxDisks; ++number) {
    const Device drive(drive_name(number), 0);
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::string descriptor(1024, '\0');
    if (!drive.Control(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor) ||
        descriptor.size() < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
      continue;
    }
    const auto* header = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor.data());
    std::string model = descriptor_text(descriptor, header->VendorIdOffset);
    const std::string product = descriptor_text(descriptor, header->ProductIdOffset);
    model = model.empty() ? product : model + " " + product;
    disks.push_back({"PhysicalDrive" + std::to_string(number), model,
                     descriptor_text(descriptor, header->SerialNumberOffset)});
  }
  return disks;
}

// The first adapter of the IP helper's list: its name (a braced GUID) and current address.
bool first_adapter(std::string& name, std::string& address) {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return false;
  std::string buffer(size, '\0');
  auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (GetAdaptersInfo(adapters, &size) != NO_ERROR) return false;
  name = adapters->AdapterName;
  address.assign(reinterpret_cast<const char*>(adapters->Address),
                 std::min<size_t>(adapters->AddressLength, sizeof adapters->Address));
  return true;
}

bool copy_mac(std::string_view bytes, uint8_t mac[6]) {
  if (bytes.size() < 6) return false;
  std::memcpy(mac, bytes.data(), 6);
  return true;
}

// The serial in the identify data of one drive through SMART, or false when it does not answer.
bool smart_identify_serial(int number, std::string& serial) {
  const Device drive(drive_name(number), GENERIC_READ | GENERIC_WRITE);
  std::string version(sizeof(GETVERSIONINPARAMS), '\0');
  if (!drive.Control(SMART_GET_VERSION, nullptr, 0, version) ||
      version.size() < sizeof(GETVERSIONINPARAMS)) {
    return false;
  }
  const auto* map = reinterpret_cast<const GETVERSIONINPARAMS*>(version.data());
  if (map->bIDEDeviceMap == 0) return false;
  constexpr BYTE kAtaIdentify = 0xEC, kAtapiIdentify = 0xA1;
  SENDCMDINPARAMS request{};
  request.cBufferSize = 512;
  request.irDriveRegs.bSectorCountReg = 1;
  request.irDriveRegs.bSectorNumberReg = 1;
  request.irDriveRegs.bDriveHeadReg = (number & 1) ? 0xB0 : 0xA0;
  request.irDriveRegs.bCommandReg =
      (map->bIDEDeviceMap >> (number + 4)) & 1 ? kAtapiIdentify : kAtaIdentify;
  request.bDriveNumber = static_cast<BYTE>(number);
  std::string answer(sizeof(SENDCMDOUTPARAMS) + 512, '\0');
  if (!drive.Control(SMART_RCV_DRIVE_DATA, &request, sizeof request - 1, answer) ||
      answer.size() < offsetof(SENDCMDOUTPARAMS, bBuffer) + 512) {
    return false;
  }
  // Identify data keeps its text words high byte second; the serial wants them turned round.
  std::string identify = answer.substr(offsetof(SENDCMDOUTPARAMS, bBuffer), 512);
  for (size_t i = 0; i + 1 < identify.size(); i += 2) std::swap(identify[i], identify[i + 1]);
  serial = identify_serial(identify);
  return true;
}

}  // namespace

SystemTables read_system_tables() {
  SystemTables tables;
  tables.smbios = smbios_table();
  tables.cpuinfo = processor_text();
  tables.processor_id = cpuid_processor_id();
  tables.disks = physical_disks();
  std::string address;
  first_adapter(tables.adapter, address);
  return tables;
}

bool permanent_mac(const SystemTables& tables, uint8_t mac[6]) {
  if (tables.adapter.empty()) return false;
  const Device adapter(utf8_to_wide("\\\\.\\" + tables.adapter), GENERIC_READ | GENERIC_WRITE);
  const DWORD oid = kOidPermanentAddress;
  std::string answer(256, '\0');
  return adapter.Control(kNdisQueryGlobalStats, &oid, sizeof oid, answer) && copy_mac(answer, mac);
}

bool current_mac(const SystemTables& tables, uint8_t mac[6]) {
  std::string name, address;
  return !tables.adapter.empty() && first_adapter(name, address) && name == tables.adapter &&
         copy_mac(address, mac);
}

bool permanent_mac(uint8_t mac[6]) {
  SystemTables tables;
  std::string address;
  return first_adapter(tables.adapter, address) && permanent_mac(tables, mac);
}

bool current_mac(uint8_t mac[6]) {
  std::string name, address;
  return first_adapter(name, address) && copy_mac(address, mac);
}

std::string board_serial() {
  SystemTables tables;
  tables.smbios = smbios_table();
  return board_serial(tables);
}

std::string host_name() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
  char name[256] = {};
  const bool ok = gethostname(name, sizeof name - 1) == 0;
  WSACleanup();
  return ok ? name : std::string();
}

std::string disk_serial() {
  SystemTables tables;
  tables.disks = physical_disks();
  return disk_serial(tables);
}

std::string disk_serial(const SystemTables& tables) {
  bool answered = false;
  std::string serial;
  for (int number = 0; number < kMaxDisks; ++number) {
    std::string found;
    if (smart_identify_serial(number, found)) {
      answered = true;
      serial = found;
    }
  }
  if (answered) return serial;
  for (const DiskFacts& disk : tables.disks) {
    if (!disk.serial.empty()) serial = disk.serial;
  }
  return serial;
}

}  // namespace host
