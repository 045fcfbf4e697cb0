// A whole file mapped into memory: an existing file for reading, or a new file of a given size for
// writing. Pages come from the file as they are touched and may be let go again, so a pass over a
// file of any size holds only the part it is working on. Reports by result; the mapping ends with
// the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace host {

class MappedFile {
 public:
  MappedFile();
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps an existing file for reading. An empty file maps to no bytes (data() is null).
  bool OpenRead(std::wstring_view path);
  // Creates the file, or empties an existing one, with `size` zero bytes whose room on the disk is
  // taken at once, and maps it for writing: a full disk fails here rather than on a later write.
  bool Create(std::wstring_view path, uint64_t size);

  const unsigned char* data() const;
  // Null unless the file was created.
  unsigned char* mutable_data();
  uint64_t size() const;

  // The pages of [offset, offset + size) may leave the process's memory; bytes written to them
  // stay in the file, and a later access brings them back.
  void Release(uint64_t offset, uint64_t size);
  // Ends the mapping and closes the file. False when the file cannot be closed whole.
  bool Close();

  struct State;  // the backend's

 private:
  std::unique_ptr<State> state_;
};

}  // namespace host
