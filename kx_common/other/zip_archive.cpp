/*
 * Opens a ZIP archive for reading, describes its entries and streams their expanded bytes. Open
 * must succeed before Describe or Stream, which use the libzip handle without a null test; Count
 * answers -1 without one. When libzip needs archive bytes, it calls back through Source::Call and
 * Do into Read, which copies them from a block held in memory. Stream then passes the expanded
 * data through the caller's buffer to the sink.
 */
#include "kx_common/other/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include "host/fs.h"
#include "host/path.h"
#include "host/text.h"

namespace kx_common::other_helper {

namespace {

// Two compressed entries of a typical package: each thread reads past the other's few entries.
constexpr size_t kSourceBlockBytes = 256 << 10;

// File type bits of a UNIX mode in the upper half of an entry's external attributes.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixSymlink = 0120000;

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Attributes that cannot be read count as no link. The mask drops the permission bits: attributes
// 0xA1FF0000 shift down to 0120777, which masks to 0120000, a link.
bool is_symlink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixSymlink;
}

}  // namespace

// libzip reads an archive a few KiB at a time and, through its own file source, seeks before
// every read; this source serves those reads from blocks of its own, read at an offset.
class ZipArchive::Source {
 public:
  Source() { zip_error_init(&error_); }
  ~Source() { zip_error_fini(&error_); }

  // A negative size is stored as 0 and reported as failure, so it never becomes a huge unsigned
  // size.
  bool Open(const std::wstring& path) {
    if (!file_.Open(path)) return false;
    const int64_t size = file_.Size();
    size_ = static_cast<uint64_t>(std::max<int64_t>(size, 0));
    return size >= 0;
  }

  static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<Source*>(self)->Do(data, length, command);
  }

 private:
  zip_int64_t Do(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(data), length);
      // Nothing is released here, because ZipArchive owns the Source and the file stays open until
      // that is destroyed.
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (stat == nullptr) return -1;
        zip_stat_init(stat);
        stat->size = size_;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t offset =
            zip_source_seek_compute_offset(offset_, size_, data, length, &error_);
        if (offset < 0) return -1;
        offset_ = static_cast<uint64_t>(offset);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset_);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Returns at most what is left of the current block, so a read may be short. With a block of
  // 262144 bytes at offset 0, a read of 1000 at offset 262000 gives 144, and the next one loads a
  // block at 262144.
  zip_int64_t Read(char* data, uint64_t length) {
    if (offset_ >= size_ || length == 0) return 0;
    // The block size starts at 0, so the first read fails this range test and loads a block.
    if (offset_ < block_offset_ || offset_ >= block_offset_ + block_size_) {
      if (block_.empty()) block_.resize(kSourceBlockBytes);
      const int64_t n = file_.ReadAt(offset_, block_.data(), block_.size());
      // The offset is below the size taken at Open, so getting no bytes here is an error, not the
      // end of the file.
      if (n <= 0) {
        zip_error_set(&error_, ZIP_ER_READ, 0);
        return -1;
      }
      block_offset_ = offset_;
      block_size_ = static_cast<uint64_t>(n);
    }
    const uint64_t count = std::min(length, block_offset_ + block_size_ - offset_);
    std::memcpy(data, block_.data() + (offset_ - block_offset_), count);
    offset_ += count;
    return static_cast<zip_int64_t>(count);
  }

  host::FileReader file_;
  zip_error_t error_;
  uint64_t size_ = 0;
  uint64_t offset_ = 0;
  std::string block_;
  uint64_t block_offset_ = 0;
  uint64_t block_size_ = 0;
};

void ZipArchive::Closer::operator()(zip* archive) const {
  zip_discard(archive);
}

ZipArchive::ZipArchive() = default;
// Defaulted here, where Source is a complete type, as its unique_ptr needs for deletion.
ZipArchive::~ZipArchive() = default;

bool ZipArchive::Open(const std::wstring& path) {
  auto source = std::make_unique<Source>();
  if (!source->Open(path)) return false;
  zip_source_t* stream = zip_source_function_create(&Source::Call, source.get(), nullptr);
  if (stream == nullptr) return false;
  zip_t* archive = zip_open_from_source(stream, ZIP_RDONLY, nullptr);
  // libzip takes over the stream only when the open succeeds; after a failure it must be freed
  // here.
  if (archive == nullptr) {
    zip_source_free(stream);
    return false;
  }
  source_ = std::move(source);
  zip_.reset(archive);
  return true;
}

int64_t ZipArchive::Count() const {
  return zip_ ? zip_get_num_entries(zip_.get(), 0) : -1;
}

// A name that cannot be read leaves the entry at its defaults: no name, no link, not sized.
ZipArchive::Entry ZipArchive::Describe(uint64_t index) const {
  Entry entry;
  const char* raw = zip_get_name(zip_.get(), index, ZIP_FL_ENC_RAW);
  if (raw == nullptr) return entry;
  const std::string stored = raw;
  const char* guessed = zip_get_name(zip_.get(), index, ZIP_FL_ENC_GUESS);
  entry.name = decode_entry_name(stored, guessed ? guessed : "");
  entry.is_link = is_symlink(zip_.get(), index);
  zip_stat_t stat;
  if (zip_stat_index(zip_.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    entry.sized = true;
    entry.size = stat.size;
  }
  return entry;
}

// The buffer must not be empty, since its size bounds each read.
ZipArchive::Read ZipArchive::Stream(uint64_t index, uint64_t size, std::string& buffer,
                                    const std::function<bool(std::string_view)>& sink) const {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip_.get(), index, 0));
  if (!entry) return Read::kDamaged;
  uint64_t got = 0;
  for (;;) {
    const uint64_t left = size - got;
    // Asking for one byte more than is left exposes an entry that runs past its size. For size 10,
    // the first read asks for 11 and gets 10; the second asks for 1 and must get 0. Comparing
    // before adding also keeps left + 1 from overflowing.
    const uint64_t want = left < buffer.size() ? left + 1 : buffer.size();
    // libzip checks the CRC and the declared size when it reaches the end.
    const zip_int64_t n = zip_fread(entry.get(), buffer.data(), want);
    if (n < 0) return Read::kDamaged;
    if (n == 0) return got == size ? Read::kDone : Read::kDamaged;
    got += static_cast<uint64_t>(n);
    // Tested before the sink is called, so a block that goes past the size is never handed on. It
    // also keeps size - got from wrapping in the next round.
    if (got > size) return Read::kDamaged;
    if (!sink(std::string_view(buffer.data(), static_cast<size_t>(n)))) return Read::kSinkFailed;
  }
}

std::wstring decode_entry_name(std::string_view stored, std::string_view guessed) {
  if (host::is_valid_utf8(stored)) return host::utf8_to_wide(stored);
  std::wstring name = host::gb18030_to_wide(stored);
  return name.empty() ? host::utf8_to_wide(guessed) : name;
}

}  // namespace kx_common::other_helper
