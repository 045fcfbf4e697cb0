// Little-endian integers in byte strings: the binary formats the host reads and writes (ELF, PE,
// version resources, shell links) are all little-endian. Readers check bounds and give 0 past the
// end, so a truncated file reads as zeros instead of running off the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::le {

inline uint64_t read(std::string_view bytes, size_t offset, size_t width) {
  if (offset > bytes.size() || bytes.size() - offset < width) return 0;
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}
inline uint16_t read16(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(read(bytes, offset, 2));
}
inline uint32_t read32(std::string_view bytes, size_t offset) {
  return static_cast<uint32_t>(read(bytes, offset, 4));
}
inline uint64_t read64(std::string_view bytes, size_t offset) {
  return read(bytes, offset, 8);
}

inline void append(std::string& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
inline void append16(std::string& out, uint16_t value) {
  append(out, value, 2);
}
inline void append32(std::string& out, uint32_t value) {
  append(out, value, 4);
}
inline void append64(std::string& out, uint64_t value) {
  append(out, value, 8);
}

}  // namespace host::le
