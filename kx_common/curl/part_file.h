// The partial file of one download, "<path>.part", and beside it "<path>.part.validator": the
// ETag or Last-Modified of the remote file its bytes came from and their count, kept when a
// transfer ends early, so that a later one resumes only onto the same version of the file. Writes
// stop at a size limit, so the partial file never grows past what the file may have. When given a
// digest pipe, every byte of the part, resumed ones included, goes through it as well.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kx_common::curl {

class DigestPipe;

class PartFile {
 public:
  // limit: the most bytes the part may take. digest, when not null, outlives the part.
  PartFile(const std::wstring& path, int64_t limit, DigestPipe* digest);

  // Opens the part, creating it when missing; false when it cannot be opened.
  bool Open();
  // Whether the part held bytes when opened (or its size could not be read): only then is there
  // anything to resume.
  bool MayResume() const { return held_ != 0; }
  // The bytes to resume from for a remote file of this length and validator: the part's size
  // when it is shorter than the file and the limit and its record names this version and this
  // size; else the part is emptied and 0 returned. -1 when it cannot be opened again.
  int64_t Resume(int64_t file_length, const std::string& validator);
  // Empties the part and drops its record, for a transfer from byte 0. False when it cannot be
  // opened again.
  bool Restart();
  // libcurl's write callback, `part` being this object. A block that would take the part past
  // its limit is refused whole, which libcurl treats as a write error.
  static size_t Write(char* data, size_t size, size_t count, void* part);
  bool OverLimit() const { return over_limit_; }
  // False when the buffered tail could not be written.
  bool Close();

  // After a complete transfer: the part takes the destination's name and its record goes. False
  // when it cannot be renamed.
  bool Complete();
  // After a failed one: the part stays, with a record of its bytes when it has any.
  void Keep(const std::string& validator);
  // After a transfer refused before its first byte: a part made for it goes again.
  void Discard();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  bool Reopen(const char* mode);
  bool IsRecorded(int64_t size, int64_t file_length, const std::string& validator) const;
  // The bytes the part holds, into the digest; false when they cannot be read.
  bool DigestHeld();

  std::wstring path_;
  std::wstring part_;
  std::wstring record_;
  int64_t limit_;
  DigestPipe* digest_;
  std::unique_ptr<char[]> buffer_;  // declared before the file: it must outlive it
  std::unique_ptr<std::FILE, FileCloser> file_;
  int64_t size_ = 0;
  int64_t held_ = 0;  // when opened, -1 when unknown
  bool resumed_ = false;
  bool over_limit_ = false;
};

}  // namespace kx_common::curl
