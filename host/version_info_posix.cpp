/*
 * Finds the version block inside an executable by parsing the file itself. get_file_version_info
 * reads the first 16 bytes, picks the ELF or PE path by their magic, and passes the result through
 * version_block, which checks and trims it. Both paths fetch data through one FileReader, whose
 * range check covers offsets taken from the file. Failure travels to the caller as an empty
 * string, without a reason.
 */
#include "host/version_info.h"

#include <algorithm>
#include <fstream>
#include <optional>

#include "host/le_bytes.h"
#include "host/path.h"

namespace host {
namespace {

// wLength is 16 bits, so a version block is never longer than this.
constexpr size_t kMaxBlock = 0xFFFF;

// Random access to one file. If it cannot be opened, size_ stays 0 and every Read gives an empty
// string.
class FileReader {
 public:
  explicit FileReader(std::wstring_view path) : in_(native_path(path), std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<uint64_t>(in_.tellg());
    }
  }

  // Exactly count bytes at offset, or "" when they are not all in the file.
  std::string Read(uint64_t offset, uint64_t count) {
    // Subtracting only after offset > size_ is ruled out keeps the test free of wrap-around, which
    // offset + count could suffer with 64-bit values from the file.
    if (!in_ || offset > size_ || size_ - offset < count) return {};
    std::string bytes(count, '\0');
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(bytes.data(), static_cast<std::streamsize>(count));
    if (!in_) {
      // A failed read leaves the stream's error bits set; without clear() each later Read would
      // fail too.
      in_.clear();
      return {};
    }
    return bytes;
  }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

// Walks the ELF section table: header, section 0, the name table, then each section until the name
// matches. ident must hold at least 6 bytes.
std::string elf_version_section(FileReader& file, std::string_view ident) {
  const bool is64 = ident[4] == 2;
  if ((ident[4] != 1 && !is64) || ident[5] != 1) return {};  // 32/64-bit little-endian only
  const std::string header = file.Read(0, is64 ? 64 : 52);
  if (header.empty()) return {};
  const uint64_t table = is64 ? le::read64(header, 0x28) : le::read32(header, 0x20);
  const uint16_t entry_size = le::read16(header, is64 ? 0x3A : 0x2E);
  uint64_t count = le::read16(header, is64 ? 0x3C : 0x30);
  uint32_t names_index = le::read16(header, is64 ? 0x3E : 0x32);
  // Entries may be larger than the standard size but not smaller, so the fixed field offsets used
  // in section() lie inside h.
  if (table == 0 || entry_size < (is64 ? 64 : 40)) return {};

  struct Section {
    uint32_t name, type, link;
    uint64_t offset, size;
  };
  auto section = [&](uint64_t index) -> std::optional<Section> {
    const std::string h = file.Read(table + index * entry_size, entry_size);
    if (h.empty()) return std::nullopt;
    if (is64) {
      return Section{le::read32(h, 0), le::read32(h, 4), le::read32(h, 40), le::read64(h, 24),
                     le::read64(h, 32)};
    }
    return Section{le::read32(h, 0), le::read32(h, 4), le::read32(h, 24), le::read32(h, 16),
                   le::read32(h, 20)};
  };
  // Files with many sections keep the real count and name-table index in section 0.
  const std::optional<Section> first = section(0);
  if (!first) return {};
  if (count == 0) count = first->size;
  if (names_index == 0xFFFF) names_index = first->link;

  const std::optional<Section> names = section(names_index);
  // The name table is read whole, so its size is capped at 16 MiB before memory is allocated for
  // it.
  if (!names || names->size > (uint64_t{1} << 24)) return {};
  const std::string name_table = file.Read(names->offset, names->size);
  constexpr std::string_view kName = ".kx_version";
  for (uint64_t i = 1; i < count; ++i) {
    const std::optional<Section> s = section(i);
    if (!s) return {};
    if (s->name >= name_table.size()) continue;
    const std::string_view name(name_table.c_str() + s->name);
    constexpr uint32_t kNoBits = 8;
    // A section of type 8 takes no room in the file, so its offset leads to no data of its own.
    if (name != kName || s->type == kNoBits) continue;
    return file.Read(s->offset, std::min<uint64_t>(s->size, kMaxBlock));
  }
  return {};
}

// Follows the PE headers to the resource directory, then descends three levels: type, name,
// language.
std::string pe_version_resource(FileReader& file) {
  const uint32_t pe_offset = le::read32(file.Read(0x3C, 4), 0);
  const std::string pe = file.Read(pe_offset, 24);
  if (pe.substr(0, 4) != std::string_view("PE\0\0", 4)) return {};
  const uint16_t section_count = le::read16(pe, 6);
  const uint16_t optional_size = le::read16(pe, 20);
  const std::string optional = file.Read(pe_offset + 24, optional_size);
  const uint16_t magic = le::read16(optional, 0);
  if (magic != 0x10B && magic != 0x20B) return {};
  const size_t directories = magic == 0x10B ? 96 : 112;  // PE32 : PE32+
  constexpr uint32_t kResourceDirectory = 2;
  // The directory count sits just before the array; entry 2 exists only when the count is at least
  // 3. Each entry takes 8 bytes, so for PE32 its address is at 96 + 16 = 112.
  if (le::read32(optional, directories - 4) <= kResourceDirectory) return {};
  const uint32_t root = le::read32(optional, directories + 8 * kResourceDirectory);
  if (root == 0) return {};

  const std::string sections = file.Read(pe_offset + 24 + optional_size, section_count * 40u);
  // Reads bytes at a relative virtual address through the section that holds them in the file.
  auto read_rva = [&](uint32_t rva, uint32_t count) -> std::string {
    for (size_t s = 0; s + 40 <= sections.size(); s += 40) {
      const uint32_t address = le::read32(sections, s + 12);
      const uint32_t raw_size = le::read32(sections, s + 16);
      const uint32_t raw_offset = le::read32(sections, s + 20);
      // With address 0x1000 and raw_size 0x200, rva 0x11F0 is 0x1F0 in, leaving 0x10 bytes: a
      // count of 16 fits, 17 does not.
      if (rva >= address && rva - address < raw_size && raw_size - (rva - address) >= count) {
        return file.Read(uint64_t{raw_offset} + (rva - address), count);
      }
    }
    return {};
  };
  // Within the resource tree, offsets count from its root; the high bit marks a subdirectory.
  constexpr uint32_t kSubdirectory = 0x80000000;
  // Returns the offset field of the first entry with the wanted id, or of the first entry when no
  // id is given; 0 means none.
  auto entry_in = [&](uint32_t directory, std::optional<uint32_t> wanted_id) -> uint32_t {
    const std::string header = read_rva(root + directory, 16);
    const uint32_t entries = uint32_t{le::read16(header, 12)} + le::read16(header, 14);
    for (uint32_t i = 0; i < entries && i < 4096; ++i) {
      const std::string entry = read_rva(root + directory + 16 + 8 * i, 8);
      if (entry.empty()) return 0;
      const uint32_t name = le::read32(entry, 0);
      if (!wanted_id || (!(name & kSubdirectory) && name == *wanted_id)) {
        return le::read32(entry, 4);
      }
    }
    return 0;
  };
  constexpr uint32_t kRtVersion = 16;
  const uint32_t names = entry_in(0, kRtVersion);  // first name or id, then first language
  if (!(names & kSubdirectory)) return {};
  const uint32_t languages = entry_in(names & ~kSubdirectory, std::nullopt);
  if (!(languages & kSubdirectory)) return {};
  const uint32_t data = entry_in(languages & ~kSubdirectory, std::nullopt);
  if (data == 0 || (data & kSubdirectory)) return {};
  // Unlike the tree's offsets, the address in the data entry is relative to the image, so root is
  // not added to it.
  const std::string data_entry = read_rva(root + data, 16);
  const uint32_t size = le::read32(data_entry, 4);
  return read_rva(le::read32(data_entry, 0), std::min<uint32_t>(size, kMaxBlock));
}

// The block itself, without whatever padding followed it; "" unless it is a VS_VERSIONINFO.
std::string version_block(std::string bytes) {
  const uint16_t length = le::read16(bytes, 0);
  const std::string_view key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32);
  // 6 header bytes and the 32-byte key make 38 the least length accepted.
  if (length < 6 + key.size() || length > bytes.size()) return {};
  if (std::string_view(bytes).substr(6, key.size()) != key) return {};
  bytes.resize(length);
  return bytes;
}

}  // namespace

std::string get_file_version_info(std::wstring_view path) {
  FileReader file(path);
  const std::string ident = file.Read(0, 16);
  if (ident.starts_with("\x7F"
                        "ELF"))
    return version_block(elf_version_section(file, ident));
  if (ident.starts_with("MZ")) return version_block(pe_version_resource(file));
  return {};
}

}  // namespace host
