#include "kx_common/curl/part_file.h"

#include <algorithm>

#include "host/fs.h"
#include "host/path.h"
#include "kx_common/curl/digest_pipe.h"

namespace kx_common::curl {
namespace {

// Four of libcurl's blocks per write; larger buffers gave no more speed, only memory.
constexpr size_t kWriteBufferBytes = 64 * 1024;

std::string record_text(const std::string& validator, int64_t size) {
  return validator + "\n" + std::to_string(size);
}

}  // namespace

PartFile::PartFile(const std::wstring& path, int64_t limit, DigestPipe* digest)
    : path_(path),
      part_(path + L".part"),
      record_(path + L".part.validator"),
      limit_(limit),
      digest_(digest) {}

bool PartFile::Reopen(const char* mode) {
  file_.reset();  // the old stream's tail is flushed before the part is opened again
  file_.reset(host::open_file(part_, mode));
  if (!file_) return false;
  // Given no buffer, stdio takes one page whatever the size asked: a write call for every block
  // libcurl hands over.
  if (!buffer_) buffer_ = std::make_unique<char[]>(kWriteBufferBytes);
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kWriteBufferBytes);
  over_limit_ = false;
  if (digest_ != nullptr) digest_->Reset();
  return true;
}

bool PartFile::IsRecorded(int64_t size, int64_t file_length, const std::string& validator) const {
  if (size >= file_length || size >= limit_ || validator.empty()) return false;
  std::string recorded;
  return host::read_file(record_, recorded) && recorded == record_text(validator, size);
}

bool PartFile::Open() {
  // Appending creates a missing part; its size then says whether there is anything to resume.
  if (!Reopen("ab")) return false;
  held_ = host::file_size(part_);
  return true;
}

int64_t PartFile::Resume(int64_t file_length, const std::string& validator) {
  if (held_ > 0 && IsRecorded(held_, file_length, validator) && DigestHeld()) {
    size_ = held_;
    resumed_ = true;
    return held_;
  }
  // A record left beside a new part is taken later only when it names that part's size and the
  // file's version then; nothing else needs it gone, and deleting a missing name costs a scan.
  if (held_ != 0 && !Restart()) return -1;
  return 0;
}

bool PartFile::DigestHeld() {
  if (digest_ == nullptr) return true;
  host::FileReader reader;
  if (!reader.Open(part_)) return false;
  char chunk[64 * 1024];
  for (int64_t offset = 0; offset < held_;) {
    const int64_t got =
        reader.ReadAt(static_cast<uint64_t>(offset), chunk,
                      static_cast<size_t>(std::min<int64_t>(held_ - offset, sizeof chunk)));
    if (got <= 0) {
      digest_->Reset();
      return false;
    }
    digest_->Add(chunk, static_cast<size_t>(got));
    offset += got;
  }
  return true;
}

bool PartFile::Restart() {
  host::delete_file(record_);
  size_ = 0;
  resumed_ = false;
  return Reopen("wb");
}

size_t PartFile::Write(char* data, size_t size, size_t count, void* part) {
  auto* self = static_cast<PartFile*>(part);
  const size_t bytes = size * count;
  if (bytes > static_cast<uint64_t>(self->limit_ - self->size_)) {
    self->over_limit_ = true;
    return 0;
  }
  const size_t written = std::fwrite(data, 1, bytes, self->file_.get());
  if (self->digest_ != nullptr) self->digest_->Add(data, written);
  self->size_ += static_cast<int64_t>(written);
  return written;
}

bool PartFile::Close() {
  return !file_ || std::fclose(file_.release()) == 0;
}

bool PartFile::Complete() {
  if (!host::rename_replace(part_, path_)) return false;
  if (resumed_) host::delete_file(record_);  // a restart has dropped it already
  return true;
}

void PartFile::Discard() {
  Close();
  host::delete_file(part_);
}

void PartFile::Keep(const std::string& validator) {
  const int64_t size = host::file_size(part_);
  if (validator.empty() || size <= 0) return;
  host::write_file(record_, record_text(validator, size));
}

}  // namespace kx_common::curl
