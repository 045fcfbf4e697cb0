// One libzip handle on an archive. A handle is not thread-safe: each thread opens its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace kx_common::other_helper {

class ZipArchive {
 public:
  struct Entry {
    std::wstring name;  // as stored, decoded; empty when it cannot be
    bool is_link = false;
    bool sized = false;  // whether the archive declares the expanded size
    uint64_t size = 0;
  };
  enum class Read { kDone, kDamaged, kSinkFailed };

  ZipArchive();
  ~ZipArchive();

  bool Open(const std::wstring& path);
  // Number of entries; -1 when the archive does not give it.
  int64_t Count() const;
  Entry Describe(uint64_t index) const;
  // Hands the expanded bytes to sink block by block through buffer. An entry that does not
  // expand to exactly its declared size or fails its CRC is damaged; no more than one byte past
  // the declared size is ever read.
  Read Stream(uint64_t index, uint64_t size, std::string& buffer,
              const std::function<bool(std::string_view)>& sink) const;

 private:
  class Source;
  struct Closer {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<Source> source_;  // outlives zip_, which reads through it
  std::unique_ptr<zip, Closer> zip_;
};

// Stored names are UTF-8 when they are valid UTF-8; otherwise they were made on Chinese Windows
// (GB18030) or, failing that, are the archive's old code page (libzip's guess).
std::wstring decode_entry_name(std::string_view stored, std::string_view guessed);

}  // namespace kx_common::other_helper
