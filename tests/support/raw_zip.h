// ZIP archives written byte by byte, for what libzip will not write: declared sizes that lie,
// names without the UTF-8 flag, and bombs (gigabytes of zeros in a few megabytes).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kx_test {

struct RawEntry {
  std::string name;  // the stored bytes
  bool utf8_flag = false;
  std::string chunk;                 // the entry holds this chunk `repeat` times, deflated
  uint64_t repeat = 1;               // deflated once and the result repeated: cheap however large
  std::optional<uint64_t> declared;  // the expanded size the headers claim; else the real one
};

namespace raw_zip_detail {

struct Field {
  uint64_t value;
  int bytes;
};

// Little-endian fields, as ZIP stores them.
inline void put(std::string& out, std::initializer_list<Field> fields) {
  for (const Field& field : fields) {
    for (int i = 0; i < field.bytes; ++i) out += static_cast<char>((field.value >> (8 * i)) & 0xff);
  }
}

// Raw deflate of the chunk ending on a full flush, so that copies of it can follow each other.
inline std::string deflate_chunk(const std::string& chunk, int flush) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, chunk.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
  z.avail_in = static_cast<uInt>(chunk.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

}  // namespace raw_zip_detail

// Every size field goes through the ZIP64 extra field, which readers take in any case.
inline std::string raw_zip(const std::vector<RawEntry>& entries) {
  using raw_zip_detail::put;
  std::string out;
  std::string directory;
  for (const RawEntry& entry : entries) {
    const std::string once = raw_zip_detail::deflate_chunk(entry.chunk, Z_FULL_FLUSH);
    std::string data;
    for (uint64_t i = 0; i < entry.repeat; ++i) data += once;
    data += raw_zip_detail::deflate_chunk(std::string(), Z_FINISH);
    const uLong chunk_crc = crc32(0, reinterpret_cast<const Bytef*>(entry.chunk.data()),
                                  static_cast<uInt>(entry.chunk.size()));
    uLong crc = 0;
    for (uint64_t i = 0; i < entry.repeat; ++i) {
      crc = crc32_combine(crc, chunk_crc, static_cast<z_off_t>(entry.chunk.size()));
    }
    const uint64_t size = entry.declared.value_or(entry.chunk.size() * entry.repeat);
    const uint64_t offset = out.size();
    const uint64_t flags = entry.utf8_flag ? 0x800 : 0;

    std::string extra;
    put(extra, {{0x0001, 2}, {16, 2}, {size, 8}, {data.size(), 8}});
    // From "version needed" to the name's length, local and central headers agree.
    const auto common = [&](std::string& header, size_t extra_size) {
      put(header, {{45, 2},
                   {flags, 2},
                   {8, 2},
                   {0, 4},
                   {crc, 4},
                   {0xffffffff, 4},
                   {0xffffffff, 4},
                   {entry.name.size(), 2},
                   {extra_size, 2}});
    };
    out += "PK\x03\x04";
    common(out, extra.size());
    out += entry.name + extra + data;

    std::string central_extra = extra;
    central_extra[2] = 24;  // the offset follows the two sizes
    put(central_extra, {{offset, 8}});
    directory += "PK\x01\x02";
    put(directory, {{45, 2}});
    common(directory, central_extra.size());
    // Comment length, disk, internal and external attributes, offset (in the extra field).
    put(directory, {{0, 2}, {0, 2}, {0, 2}, {0, 4}, {0xffffffff, 4}});
    directory += entry.name + central_extra;
  }
  const uint64_t directory_offset = out.size();
  out += directory;
  const uint64_t zip64_end = out.size();
  out += "PK\x06\x06";
  put(out, {{44, 8},
            {45, 2},
            {45, 2},
            {0, 4},
            {0, 4},
            {entries.size(), 8},
            {entries.size(), 8},
            {directory.size(), 8},
            {directory_offset, 8}});
  out += "PK\x06\x07";
  put(out, {{0, 4}, {zip64_end, 8}, {1, 4}});
  out += "PK\x05\x06";
  put(out, {{0, 4}, {0xffff, 2}, {0xffff, 2}, {0xffffffff, 4}, {0xffffffff, 4}, {0, 2}});
  return out;
}

}  // namespace kx_test
