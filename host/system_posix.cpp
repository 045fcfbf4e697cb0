/*
 * Answers thread and process ids from system calls and writes debug text to stderr as UTF-8.
 */
#include "host/system.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/text.h"

namespace host {

int64_t current_thread_id() {
  return static_cast<int64_t>(gettid());
}

uint32_t current_process_id() {
  return static_cast<uint32_t>(getpid());
}

void debug_output(std::wstring_view text) {
  // Looked up on each call, before the text is converted.
  if (std::getenv("KX_DEBUG_OUTPUT") == nullptr) return;
  const std::string narrow = wide_to_utf8(text);
  std::fwrite(narrow.data(), 1, narrow.size(), stderr);
}

}  // namespace host
