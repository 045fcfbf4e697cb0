/*
 * Passes id requests and debug text straight to the Win32 calls.
 */
#include <windows.h>

#include <string>

#include "host/system.h"

namespace host {

int64_t current_thread_id() {
  return static_cast<int64_t>(GetCurrentThreadId());
}

uint32_t current_process_id() {
  return static_cast<uint32_t>(GetCurrentProcessId());
}

void debug_output(std::wstring_view text) {
  // The call needs a closing zero, which a view need not have.
  OutputDebugStringW(std::wstring(text).c_str());
}

}  // namespace host
