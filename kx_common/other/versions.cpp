// Version numbers out of a file's version resource.
#include <cstdint>
#include <optional>

#include "host/le_bytes.h"
#include "host/text.h"
#include "host/version_info.h"
#include "kx_common/other/other.h"

namespace kx_common::other_helper {

namespace {

// "000%x" cut to its last four characters: four lowercase hexadecimal digits.
std::wstring four_hex_digits(uint16_t value) {
  const std::wstring text = string_format(L"000%x", static_cast<unsigned>(value));
  return text.substr(text.size() - 4);
}

// VS_FIXEDFILEINFO: signature, structure version, then the file version's two words.
constexpr size_t kFileVersionMsOffset = 8;
constexpr size_t kFileVersionLsOffset = 12;

}  // namespace

std::string get_file_version(const std::string& path) {
  const std::string info = host::get_file_version_info(ansi_to_wide(path));
  if (info.empty()) return {};
  const std::optional<std::string> fixed = host::ver_query_value(info, L"\\");
  // A missing or short fixed part reads as zeros.
  const std::string fixed_bytes = fixed.value_or(std::string());
  const uint32_t ms = host::le::read32(fixed_bytes, kFileVersionMsOffset);
  const uint32_t ls = host::le::read32(fixed_bytes, kFileVersionLsOffset);
  return string_format("%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

std::wstring get_product_version(const std::wstring& path) {
  const std::string info = host::get_file_version_info(path);
  if (info.empty()) return {};
  const std::optional<std::string> translation =
      host::ver_query_value(info, L"\\VarFileInfo\\Translation");
  if (!translation || translation->size() < 4) return {};
  const std::wstring block = four_hex_digits(host::le::read16(*translation, 0)) +
                             four_hex_digits(host::le::read16(*translation, 2));
  const std::optional<std::string> value =
      host::ver_query_value(info, L"\\StringFileInfo\\" + block + L"\\ProductVersion");
  if (!value) return {};
  // Formatted with "%s": the text ends at its first NUL.
  const std::wstring text = host::utf16le_to_wide(*value);
  return text.substr(0, text.find(L'\0'));
}

}  // namespace kx_common::other_helper
