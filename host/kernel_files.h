// Reading the kernel's own files (/proc, /sys, /dev). These are not installation paths, so no
// case resolution: a process that has just ended must not cost a listing of /proc.
#pragma once

#include <string>
#include <string_view>

#include "host/text.h"

namespace host {

// The whole file; false when it cannot be opened or read.
bool read_kernel_file(const std::string& path, std::string& bytes);
// The target of a symbolic link, with the " (deleted)" mark the kernel adds for an unlinked file
// removed; "" when it cannot be read.
std::string read_kernel_link(const std::string& path);
// A one-value file such as those of sysfs, without the blanks and line break around the value;
// "" when it cannot be read.
std::string read_kernel_value(const std::string& path);

}  // namespace host
