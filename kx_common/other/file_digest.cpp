// MD5 of files: the beginning of a file in lowercase, a whole file in uppercase.
#include <algorithm>
#include <fstream>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "kx_common/other/other.h"
#include "kx_common/other/wow64_guard.h"
#include "kx_common/other/xmd5.h"

namespace kx_common::other_helper {

namespace {

constexpr size_t kReadSize = 1024;
// The stream reads ahead in large blocks, so the 1 KiB reads cost no system call each.
constexpr size_t kStreamBuffer = 256 * 1024;

class FileReader {
 public:
  explicit FileReader(const std::wstring& path) {
    if (!host::is_regular_file(path)) return;
    buffer_.resize(kStreamBuffer);
    stream_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    stream_.open(host::native_path(path), std::ios::binary);
  }

  bool is_open() const { return stream_.is_open(); }
  bool failed() const { return stream_.bad(); }

  // Bytes read into out, fewer than asked at the end of the file.
  size_t Read(char* out, size_t count) {
    stream_.read(out, static_cast<std::streamsize>(count));
    return static_cast<size_t>(stream_.gcount());
  }

  uint64_t Size() {
    stream_.seekg(0, std::ios::end);
    const std::streamoff size = stream_.tellg();
    stream_.seekg(0, std::ios::beg);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
  }

 private:
  std::vector<char> buffer_;
  std::ifstream stream_;
};

std::wstring digest_text(XMD5& md5, bool upper) {
  md5.Final();
  char hex[33] = {};
  hex_encode(md5.GetDigest(), 16, hex, 32);
  return utf8_to_wide(upper ? std::string(hex) : to_lower(hex));
}

std::wstring md5_of_start(const std::wstring& path, uint64_t byte_limit) {
  FileReader reader(path);
  if (!reader.is_open()) return {};
  uint64_t remaining = std::min(reader.Size(), byte_limit);
  XMD5 md5;
  char chunk[64 * 1024];
  while (remaining > 0) {
    const size_t got =
        reader.Read(chunk, static_cast<size_t>(std::min<uint64_t>(remaining, sizeof chunk)));
    if (got == 0) break;
    md5.Update(reinterpret_cast<const unsigned char*>(chunk), got);
    remaining -= got;
  }
  if (reader.failed()) return {};
  return digest_text(md5, false);
}

}  // namespace

std::wstring get_file_md5(const std::wstring& path, uint64_t byte_limit) {
  if (path.size() <= 3) return {};
  std::wstring digest = md5_of_start(path, byte_limit);
  if (digest.empty()) {
    Wow64FsRedirectionGuard guard;
    guard.Disable();
    digest = md5_of_start(path, byte_limit);
    guard.Revert();
  }
  return digest;
}

// A read error gives no digest rather than the digest of a part of the file.
std::wstring get_file_md5_upper(const std::wstring& path) {
  FileReader reader(path);
  if (!reader.is_open()) return {};
  XMD5 md5;
  char chunk[kReadSize];
  size_t got = 0;
  do {
    got = reader.Read(chunk, sizeof chunk);
    md5.Update(reinterpret_cast<const unsigned char*>(chunk), got);
  } while (got == sizeof chunk);
  if (reader.failed()) return {};
  return digest_text(md5, true);
}

}  // namespace kx_common::other_helper
