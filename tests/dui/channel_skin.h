// Channel skin packages for the tests: the files of the embedded skin, changed as a test needs,
// written as a zip; and images of any size without holding their pixels.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/zip_writer.h"

namespace dui_test {

// A PNG of one grey value, width x height, deflated row by row: a huge image costs little.
inline std::string grey_png(uint32_t width, uint32_t height) {
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    be32(out, static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
  };
  std::string header;
  be32(header, width);
  be32(header, height);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  std::string row(1 + width, '\x60');
  row[0] = 0;  // no filter
  std::string idat;
  z_stream z{};
  deflateInit(&z, 1);
  char buffer[1 << 16];
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof(buffer);
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(buffer, sizeof(buffer) - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

// The files of a skin package by their names in it.
class ChannelSkin {
 public:
  // layout/MainWnd.xml and framework/*.png of the embedded skin.
  static ChannelSkin Embedded() {
    ChannelSkin skin;
    const std::filesystem::path root = std::filesystem::path(KX_SOURCE_DIR) / "skin";
    for (const char* folder : {"layout", "framework"}) {
      for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        skin.files[std::string(folder) + "/" + entry.path().filename().string()] = bytes.str();
      }
    }
    return skin;
  }

  std::string& Layout() { return files["layout/MainWnd.xml"]; }
  // Replaces the first occurrence of text in the layout.
  ChannelSkin& Edit(const std::string& text, const std::string& with) {
    std::string& layout = Layout();
    const size_t at = layout.find(text);
    if (at != std::string::npos) layout.replace(at, text.size(), with);
    return *this;
  }
  ChannelSkin& OnlyLayout() {
    std::string layout = Layout();
    files.clear();
    Layout() = layout;
    return *this;
  }

  void WriteZip(const std::filesystem::path& path) const {
    kx_test::ZipWriter zip(path.string());
    for (const auto& [name, bytes] : files) zip.Add(name, bytes);
    zip.Close();
  }
  std::string ZipBytes(const std::filesystem::path& scratch) const {
    WriteZip(scratch);
    std::ifstream in(scratch, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::map<std::string, std::string> files;
};

}  // namespace dui_test
