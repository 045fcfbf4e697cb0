// Names of the temporary files the file functions make beside their targets, and who made them.
#pragma once

#include <string>
#include <string_view>

#include "host/process.h"

namespace host {

// Tries at a fresh temporary name before giving up: a process of an earlier boot may have had our
// id and left a temporary of the same name.
inline constexpr int kTemporaryAttempts = 100;

// ".kxtmp<pid>_<n>": a few dozen bytes at most, whatever the target's name is.
std::string temporary_name();
// The process that made a temporary of this name, 0 when the name is no temporary.
ProcessId temporary_owner(std::string_view name);

}  // namespace host
