// The partial file of one download, "<path>.part", and beside it "<path>.part.validator": the
// ETag or Last-Modified of the remote file its bytes came from, kept when a transfer ends early,
// so that a later one resumes only onto the same version of the file. Writes stop at a size
// limit, so the partial file never grows past what the file may have.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kx_common::curl {

class PartFile {
 public:
  explicit PartFile(const std::wstring& path);

  // Bytes to resume from for a remote file of this length and validator: the part's size when
  // it is shorter than the file and the limit and was written from that very version; else 0.
  int64_t ResumableBytes(int64_t file_length, int64_t limit, const std::string& validator) const;

  // Opens for writing after the first `start` bytes (0 empties the part and drops its record),
  // taking at most `limit` bytes in all. False when the part cannot be opened.
  bool Open(int64_t start, int64_t limit);
  // libcurl's write callback, `part` being this object. A block that would take the part past
  // its limit is refused whole, which libcurl treats as a write error.
  static size_t Write(char* data, size_t size, size_t count, void* part);
  bool OverLimit() const { return over_limit_; }
  // False when the buffered tail could not be written.
  bool Close();

  // After a complete transfer: the part takes the destination's name and its record goes.
  void Complete();
  // After a failed one: the part stays, with the validator of its bytes when it has any.
  void Keep(const std::string& validator);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::wstring path_;
  std::wstring part_;
  std::wstring record_;
  std::unique_ptr<char[]> buffer_;  // declared first: it must outlive the file
  std::unique_ptr<std::FILE, FileCloser> file_;
  int64_t size_ = 0;
  int64_t limit_ = 0;
  bool resumed_ = false;
  bool over_limit_ = false;
};

}  // namespace kx_common::curl
