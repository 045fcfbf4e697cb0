/*
 * Reads the directory of an icon file and cuts the file into its images. split_icon builds on
 * icon_images: it copies PNG images as they are and puts a new one-image header before the others.
 * The views in an IconImage point into the caller's bytes, which must outlive them.
 */
#include "dui/ui_icon.h"

#include <cstdint>
#include <string_view>

namespace DuiLib {

namespace {

constexpr size_t kHeaderBytes = 6;
constexpr size_t kEntryBytes = 16;

// Goes from the last byte to the first, so the bytes 01 02 give 0x0201. The caller checks the
// range.
uint32_t little_endian(std::span<const unsigned char> bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

void append_le(std::string& out, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<IconImage> icon_images(std::span<const unsigned char> ico) {
  std::vector<IconImage> images;
  if (ico.size() < kHeaderBytes || little_endian(ico, 0, 2) != 0 || little_endian(ico, 2, 2) != 1)
    return images;
  const size_t count = little_endian(ico, 4, 2);
  if (kHeaderBytes + count * kEntryBytes > ico.size()) return images;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderBytes + i * kEntryBytes;
    const size_t length = little_endian(ico, entry + 8, 4);
    const size_t offset = little_endian(ico, entry + 12, 4);
    // Testing offset first keeps the subtraction from wrapping. A bad entry is skipped and the
    // later ones are still read.
    if (length == 0 || offset > ico.size() || length > ico.size() - offset) continue;
    const int width = static_cast<int>(ico[entry]);  // 0 stands for 256
    const auto* base = reinterpret_cast<const char*>(ico.data());
    images.push_back({width == 0 ? 256 : width, std::string_view(base + offset, length),
                      std::string_view(base + entry, kEntryBytes)});
  }
  return images;
}

std::vector<std::string> split_icon(std::span<const unsigned char> ico) {
  std::vector<std::string> files;
  for (const IconImage& image : icon_images(ico)) {
    if (image.bytes.starts_with("\x89PNG")) {
      files.emplace_back(image.bytes);
      continue;
    }
    std::string single;
    append_le(single, 0, 2);
    append_le(single, 1, 2);
    append_le(single, 1, 2);
    // The image's length is in these 12 bytes too; only the offset is new: 6 + 16 = 22, right
    // behind the single entry.
    single.append(image.entry.substr(0, 12));  // size, colours, bits
    append_le(single, kHeaderBytes + kEntryBytes, 4);
    single.append(image.bytes);
    files.push_back(std::move(single));
  }
  return files;
}

}  // namespace DuiLib
