#include "kx_common/curl/part_file.h"

#include "host/fs.h"
#include "host/path.h"

namespace kx_common::curl {
namespace {

// Four of libcurl's blocks per write; larger buffers gave no more speed, only memory.
constexpr size_t kWriteBufferBytes = 64 * 1024;

}  // namespace

PartFile::PartFile(const std::wstring& path)
    : path_(path), part_(path + L".part"), record_(path + L".part.validator") {}

int64_t PartFile::ResumableBytes(int64_t file_length, int64_t limit,
                                 const std::string& validator) const {
  const int64_t size = host::file_size(part_);
  if (size <= 0 || size >= file_length || size >= limit || validator.empty()) return 0;
  std::string recorded;
  if (!host::read_file(record_, recorded) || recorded != validator) return 0;
  return size;
}

bool PartFile::Open(int64_t start, int64_t limit) {
  if (start == 0) host::delete_file(record_);
  file_.reset(std::fopen(host::native_path(part_).c_str(), start == 0 ? "wb" : "ab"));
  if (!file_) return false;
  // Given no buffer, stdio takes one page whatever the size asked: a write call for every block
  // libcurl hands over.
  if (!buffer_) buffer_ = std::make_unique<char[]>(kWriteBufferBytes);
  std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kWriteBufferBytes);
  size_ = start;
  resumed_ = start > 0;
  limit_ = limit;
  over_limit_ = false;
  return true;
}

size_t PartFile::Write(char* data, size_t size, size_t count, void* part) {
  auto* self = static_cast<PartFile*>(part);
  const size_t bytes = size * count;
  if (bytes > static_cast<uint64_t>(self->limit_ - self->size_)) {
    self->over_limit_ = true;
    return 0;
  }
  const size_t written = std::fwrite(data, 1, bytes, self->file_.get());
  self->size_ += static_cast<int64_t>(written);
  return written;
}

bool PartFile::Close() {
  return !file_ || std::fclose(file_.release()) == 0;
}

void PartFile::Complete() {
  host::rename_replace(part_, path_);
  if (resumed_) host::delete_file(record_);  // a fresh start has dropped it already
}

void PartFile::Keep(const std::string& validator) {
  if (validator.empty() || host::file_size(part_) <= 0) return;
  host::write_file(record_, validator);
}

}  // namespace kx_common::curl
