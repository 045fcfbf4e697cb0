// Writing and copying the bytes of open files, for the file functions of the backend.
#pragma once

#include <string_view>

namespace host {

// Writes all bytes at the file's offset; false on an error.
bool write_all(int fd, std::string_view bytes);
// Copies from the offset of `from` to its end into `to`; false on a read or write error.
bool copy_open_file(int from, int to);

}  // namespace host
