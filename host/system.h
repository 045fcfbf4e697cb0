// Small facts about the running process.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// The kernel's id of the calling thread.
int64_t current_thread_id();
// The id of this process.
uint32_t current_process_id();
// Stand-in for OutputDebugString: written to stderr only when KX_DEBUG_OUTPUT is set.
void debug_output(std::wstring_view text);

}  // namespace host
