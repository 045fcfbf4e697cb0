// MD5 of files: the beginning of a file in lowercase, a whole file in uppercase, and many whole
// files on every core; MD5 and SHA-256 of a whole file in one read.
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/work_sharing.h"
#include "kx_common/other/other.h"
#include "kx_common/other/wow64_guard.h"
#include "kx_common/other/xmd5.h"

namespace kx_common::other_helper {

namespace {

// Large reads straight into the hashing buffer: one system call and one digest update per chunk.
// On the stack, which every thread has anyway: a heap block this size would be mapped and unmapped
// for each file.
constexpr size_t kChunkSize = 64 * 1024;

// Feeds at most limit bytes from the start of the file to the digests, fewer at its end. False
// when it cannot be opened or read: a read error must give no digest rather than the digest of a
// part of the file. Only regular files are opened (opening a pipe would wait for a writer).
bool hash_file(const std::wstring& path, uint64_t limit,
               std::initializer_list<EvpDigest*> digests) {
  host::FileReader file;
  if (!host::is_regular_file(path) || !file.Open(path)) return false;
  char chunk[kChunkSize];
  for (uint64_t offset = 0; offset < limit;) {
    const int64_t got = file.ReadAt(offset, chunk, std::min<uint64_t>(limit - offset, kChunkSize));
    if (got < 0) return false;
    if (got == 0) break;
    for (EvpDigest* digest : digests) {
      digest->Update(reinterpret_cast<const unsigned char*>(chunk), static_cast<size_t>(got));
    }
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

std::wstring digest_text(EvpDigest& digest, bool upper) {
  digest.Final();
  return utf8_to_wide(digest.Hex(upper));
}

std::wstring md5_of_start(const std::wstring& path, uint64_t byte_limit) {
  XMD5 md5;
  return hash_file(path, byte_limit, {&md5}) ? digest_text(md5, false) : std::wstring();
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
  XMD5 md5;
  return hash_file(path, UINT64_MAX, {&md5}) ? digest_text(md5, true) : std::wstring();
}

bool get_file_md5_sha256(const std::wstring& path, std::wstring& md5_upper, std::wstring& sha256) {
  XMD5 md5;
  EvpDigest sha(EvpDigest::Kind::kSha256);
  md5_upper.clear();
  sha256.clear();
  if (!hash_file(path, UINT64_MAX, {&md5, &sha})) return false;
  md5_upper = digest_text(md5, true);
  sha256 = digest_text(sha, false);
  return true;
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
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  host::run_with_helpers(host::helpers_for(paths.size(), cores), hash_until_done);
  return digests;
}

}  // namespace kx_common::other_helper
