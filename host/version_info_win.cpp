// Version resources through the system's own reader.
#include <windows.h>

#include "host/version_info.h"

namespace host {

std::string get_file_version_info(std::wstring_view path) {
  const std::wstring file(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return {};
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
  // The system appends room of its own after the block; its first word is the block's length.
  const size_t length = static_cast<unsigned char>(block[0]) |
                        static_cast<size_t>(static_cast<unsigned char>(block[1])) << 8;
  if (length < 6 || length > block.size()) return {};
  block.resize(length);
  return block;
}

}  // namespace host
