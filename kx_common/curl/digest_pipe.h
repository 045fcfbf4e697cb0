// The MD5 (and, when asked, the SHA-256) of the bytes a download receives, taken on a thread of its
// own while the transfer goes on: checking a file then costs neither a second read of it nor the
// transfer thread's time. The
// thread starts with the first block, so a program that downloads nothing never has it. Used by
// one thread at a time (the transfer's), one file at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kx_common/other/xmd5.h"

namespace kx_common::curl {

class DigestPipe {
 public:
  DigestPipe() = default;
  ~DigestPipe();
  DigestPipe(const DigestPipe&) = delete;
  DigestPipe& operator=(const DigestPipe&) = delete;

  // Whether the files from the next Reset on are hashed by SHA-256 too.
  void HashSha256(bool on);
  // A new file: the bytes added so far are dropped.
  void Reset();
  void Add(const char* data, size_t size);
  // The upper-case hex MD5 of the bytes added since Reset, "" when they could not all be taken
  // (no memory for the blocks); the pipe is then reset. sha256, when given, receives their
  // lower-case hex SHA-256 ("" likewise, or when it was not asked for).
  std::wstring Finish(std::wstring* sha256 = nullptr);

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;
  static constexpr size_t kBlocks = 16;

  // Queues the block being filled, then waits for a free one to fill next.
  void HandOver();
  void WaitUntilHashed(std::unique_lock<std::mutex>& lock);
  void Hash(const char* block, size_t size);
  void Run();

  std::unique_ptr<char[]> blocks_;  // kBlocks of kBlockBytes, from the first Add on
  size_t sizes_[kBlocks] = {};
  // The transfer thread's: the block it fills (the one after the queued ones) and its bytes.
  size_t filling_ = 0;
  size_t fill_ = 0;
  size_t head_ = 0;    // the oldest queued block
  size_t queued_ = 0;  // blocks waiting for or being hashed
  bool ending_ = false;
  bool lost_ = false;     // bytes were dropped since Reset: no digest
  bool started_ = false;  // whether the thread was tried; without one, blocks are hashed at once
  bool sha256_on_ = false;
  bool with_sha256_ = false;  // for the file since Reset
  // The thread's while blocks are queued.
  XMD5 md5_;
  kx_common::EvpDigest sha256_{kx_common::EvpDigest::Kind::kSha256};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace kx_common::curl
