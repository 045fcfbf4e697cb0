// kx_common::other_helper: stateless helpers for text, encodings, digests, paths, files and
// versions. Nothing here throws; failure is an empty result, 0 or false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kx_common/other/printf_format.h"

namespace kx_common::other_helper {

// Stand-in for a module handle; null means the program itself (the only module here).
using ModuleHandle = const void*;

// ---- Conversions (the host's ANSI code page is UTF-8) ----
std::string wide_to_ansi(const std::wstring& text);
std::string wide_to_ansi(const wchar_t* text);
std::wstring ansi_to_wide(const std::string& text);
std::wstring ansi_to_wide(const char* text);
std::string wide_to_utf8(const std::wstring& text);
std::string wide_to_utf8(const wchar_t* text);
std::wstring utf8_to_wide(const std::string& text);
std::wstring utf8_to_wide(const char* text);
std::string ansi_to_utf8(const std::string& text);
std::string ansi_to_utf8(const char* text);
std::string wide_to_utf8_via_ansi(const std::wstring& text);

// ---- Formatting and simple text operations ----
std::string string_format(const char* format, ...) KX_PRINTF_FORMAT(1, 2);
std::wstring string_format(const wchar_t* format, ...);
std::string to_lower(const char* text);
std::string to_upper(const char* text);
std::wstring substring_between(const std::wstring& text, const wchar_t* begin_marker,
                               const wchar_t* end_marker);
std::wstring random_string(size_t length);

// ---- Byte encodings ----
size_t hex_encode(const unsigned char* bytes, size_t count, char* out, size_t out_size);
size_t hex_decode(const char* text, size_t length, unsigned char* out, size_t out_size);
size_t rc4(unsigned char* out, const unsigned char* in, size_t count, const unsigned char* key,
           size_t key_length);
std::string encrypt_text(std::string_view text, std::string_view key);
std::string decrypt_text(std::string_view hex_text, std::string_view key);
std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);
uint32_t text_crc32(const char* text);

// ---- Digests ----
std::string md5_hex(const char* text);  // 32 uppercase digits
bool md5_buffer_hex(char* out32, const unsigned char* bytes, size_t count);
std::string sha256_hex(std::string_view bytes);  // 64 lowercase digits

// ---- Paths ----
std::wstring get_module_dir(ModuleHandle module);
std::wstring get_exe_dir();
std::string get_exe_dir_ansi();
std::wstring get_exe_name();
std::string get_exe_name_ansi();
std::wstring get_file_name(const std::wstring& path);
std::string get_file_name(const std::string& path);
std::wstring get_file_title(const std::wstring& path);
std::wstring get_parent_path(const std::wstring& path);
std::wstring get_desktop_dir();
std::wstring get_common_desktop_dir();

// ---- Files ----
std::string load_file_bytes(const std::wstring& path);
bool write_file(const std::wstring& path, const void* bytes, size_t count);
uint32_t get_file_size(const std::wstring& path);
bool list_files(const std::wstring& folder, std::vector<std::wstring>& files, bool recursive,
                const wchar_t* extensions, bool files_only);
bool remove_directory(const std::wstring& path, bool keep_removed);
bool save_resource_to_file(uint16_t resource_id, const wchar_t* resource_type,
                           const std::wstring& file_path);
bool create_shortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* name,
                     const wchar_t* arguments, const wchar_t* working_dir,
                     const wchar_t* description, uint16_t hot_key, int show_command,
                     const wchar_t* icon_path);

// ---- File digests ----
std::wstring get_file_md5(const std::wstring& path, uint64_t byte_limit);  // lowercase
std::wstring get_file_md5_upper(const std::wstring& path);
// get_file_md5_upper of each path, in the order of the paths, hashed on every core (each file
// whole on one).
std::vector<std::wstring> get_files_md5_upper(const std::vector<std::wstring>& paths);
// The uppercase MD5 and the lowercase SHA-256 of a whole file, read once; false (both empty)
// when it cannot be read.
bool get_file_md5_sha256(const std::wstring& path, std::wstring& md5_upper, std::wstring& sha256);

// ---- Versions ----
std::string get_file_version(const std::string& path);
std::wstring get_product_version(const std::wstring& path);

}  // namespace kx_common::other_helper
