// Real ZIP archives for the tests, written with libzip: entries with any stored name (also names
// an extractor must refuse), symbolic links, and a way to damage an entry's data.
#pragma once

#include <zip.h>

#include <list>
#include <string>

namespace kx_test {

class ZipWriter {
 public:
  explicit ZipWriter(const std::string& path) {
    int error = 0;
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  }
  ~ZipWriter() { Close(); }

  // Stored (not deflated) when asked, so that the bytes can be found and damaged in the file.
  void Add(const std::string& name, const std::string& bytes, bool stored = false) {
    zip_source_t* source = zip_source_buffer(zip_, Keep(bytes), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (stored) zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  void AddDirectory(const std::string& name) { zip_dir_add(zip_, name.c_str(), ZIP_FL_ENC_UTF_8); }
  void AddSymlink(const std::string& name, const std::string& target) {
    zip_source_t* source = zip_source_buffer(zip_, Keep(target), target.size(), 0);
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    zip_file_set_external_attributes(zip_, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (0120777u) << 16);
  }
  bool Close() {
    if (zip_ == nullptr) return true;
    const bool ok = zip_close(zip_) == 0;
    zip_ = nullptr;
    return ok;
  }

 private:
  // libzip reads the buffers when the archive is closed.
  const char* Keep(const std::string& bytes) { return kept_.emplace_back(bytes).data(); }

  zip_t* zip_ = nullptr;
  std::list<std::string> kept_;  // stable addresses
};

}  // namespace kx_test
