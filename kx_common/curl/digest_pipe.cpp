#include "kx_common/curl/digest_pipe.h"

#include <algorithm>
#include <cstring>

#include "kx_common/other/other.h"

namespace kx_common::curl {

DigestPipe::~DigestPipe() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void DigestPipe::WaitUntilHashed(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return queued_ == 0; });
}

void DigestPipe::HashSha256(bool on) {
  sha256_on_ = on;
}

void DigestPipe::Reset() {
  std::unique_lock lock(mutex_);
  WaitUntilHashed(lock);
  fill_ = 0;
  lost_ = false;
  md5_.Init();
  with_sha256_ = sha256_on_;
  if (with_sha256_) sha256_.Init();
}

void DigestPipe::Hash(const char* block, size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block);
  md5_.Update(bytes, size);
  if (with_sha256_) sha256_.Update(bytes, size);
}

void DigestPipe::Add(const char* data, size_t size) {
  if (!blocks_) {
    // Called from the transfer library's write callback, which no exception may leave.
    try {
      blocks_ = std::make_unique_for_overwrite<char[]>(kBlocks * kBlockBytes);
    } catch (...) {
      lost_ = true;
    }
  }
  if (lost_) return;
  while (size > 0) {
    const size_t take = std::min(size, kBlockBytes - fill_);
    std::memcpy(blocks_.get() + filling_ * kBlockBytes + fill_, data, take);
    fill_ += take;
    data += take;
    size -= take;
    if (fill_ == kBlockBytes) HandOver();
  }
}

void DigestPipe::HandOver() {
  if (!started_) {
    started_ = true;
    try {
      thread_ = std::thread(&DigestPipe::Run, this);
    } catch (...) {
      // Without a thread of its own, the transfer thread hashes.
    }
  }
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    Hash(blocks_.get() + filling_ * kBlockBytes, fill_);
    fill_ = 0;
    return;
  }
  sizes_[filling_] = fill_;
  ++queued_;
  filling_ = (filling_ + 1) % kBlocks;
  fill_ = 0;
  changed_.notify_all();
  changed_.wait(lock, [this] { return queued_ < kBlocks; });
}

std::wstring DigestPipe::Finish(std::wstring* sha256) {
  if (sha256 != nullptr) sha256->clear();
  if (lost_) {
    Reset();
    return {};
  }
  std::unique_lock lock(mutex_);
  WaitUntilHashed(lock);
  // The transfer waits for the digest now anyway, so it hashes the last bytes itself instead of
  // waking the thread for them: most files end in a part block, many are smaller than one.
  if (fill_ > 0) {
    Hash(blocks_.get() + filling_ * kBlockBytes, fill_);
    fill_ = 0;
  }
  md5_.Final();
  const std::wstring md5 = other_helper::utf8_to_wide(md5_.Hex(true));
  md5_.Init();
  if (with_sha256_) {
    sha256_.Final();
    if (sha256 != nullptr) *sha256 = other_helper::utf8_to_wide(sha256_.Hex(false));
    sha256_.Init();
  }
  return md5;
}

void DigestPipe::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || ending_; });
    if (queued_ == 0) return;
    const char* block = blocks_.get() + head_ * kBlockBytes;
    const size_t size = sizes_[head_];
    lock.unlock();
    Hash(block, size);
    lock.lock();
    head_ = (head_ + 1) % kBlocks;
    --queued_;
    changed_.notify_all();
  }
}

}  // namespace kx_common::curl
