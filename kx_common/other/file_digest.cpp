// MD5 of files: the beginning of a file in lowercase, a whole file in uppercase, and many whole
// files on every core.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "kx_common/other/other.h"
#include "kx_common/other/wow64_guard.h"
#include "kx_common/other/xmd5.h"

namespace kx_common::other_helper {

namespace {

// Large reads straight into the hashing buffer: one system call and one digest update per chunk.
// On the stack, which every thread has anyway: a heap block this size would be mapped and unmapped
// for each file.
constexpr size_t kChunkSize = 64 * 1024;

class FileReader {
 public:
  explicit FileReader(const std::wstring& path) {
    if (!host::is_regular_file(path)) return;
    stream_.rdbuf()->pubsetbuf(nullptr, 0);
    stream_.open(host::native_path(path), std::ios::binary);
  }

  bool is_open() const { return stream_.is_open(); }

  uint64_t Size() {
    stream_.seekg(0, std::ios::end);
    const std::streamoff size = stream_.tellg();
    stream_.seekg(0, std::ios::beg);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
  }

  // Feeds at most limit bytes to md5, fewer at the end of the file; false on a read error, which
  // must give no digest rather than the digest of a part of the file.
  bool Hash(uint64_t limit, XMD5& md5) {
    char chunk[kChunkSize];
    while (limit > 0) {
      stream_.read(chunk, static_cast<std::streamsize>(std::min<uint64_t>(limit, kChunkSize)));
      const size_t got = static_cast<size_t>(stream_.gcount());
      if (got == 0) break;
      md5.Update(reinterpret_cast<const unsigned char*>(chunk), got);
      limit -= got;
    }
    return !stream_.bad();
  }

 private:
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
  XMD5 md5;
  if (!reader.Hash(std::min(reader.Size(), byte_limit), md5)) return {};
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

std::wstring get_file_md5_upper(const std::wstring& path) {
  FileReader reader(path);
  if (!reader.is_open()) return {};
  XMD5 md5;
  if (!reader.Hash(UINT64_MAX, md5)) return {};
  return digest_text(md5, true);
}

std::vector<std::wstring> get_files_md5_upper(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> digests(paths.size());
  std::atomic<size_t> next = 0;
  const auto hash_until_done = [&] {
    for (size_t i = next++; i < paths.size(); i = next++) {
      try {
        digests[i] = get_file_md5_upper(paths[i]);
      } catch (...) {
        digests[i].clear();  // as a file that cannot be read
      }
    }
  };
  {
    // The calling thread hashes too; a helper that cannot be started leaves its share to the
    // others.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < std::min(cores, paths.size()); ++i) {
      try {
        helpers.emplace_back(hash_until_done);
      } catch (...) {
        break;
      }
    }
    hash_until_done();
  }
  return digests;
}

}  // namespace kx_common::other_helper
