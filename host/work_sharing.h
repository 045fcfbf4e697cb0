// One job shared by the calling thread and a few helper threads, each taking the next piece.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

// Runs `own` on the calling thread while up to `helpers` threads run `helper`, and returns when
// all have ended. A helper that cannot be started leaves its share to the others.
void run_with_helpers(size_t helpers, const std::function<void()>& helper,
                      const std::function<void()>& own);

// The same work on the calling thread and up to `helpers` more.
inline void run_with_helpers(size_t helpers, const std::function<void()>& work) {
  run_with_helpers(helpers, work, work);
}

// Helpers for `pieces` of work on at most `threads` threads in all, the calling one included.
inline size_t helpers_for(size_t pieces, size_t threads) {
  const size_t used = pieces < threads ? pieces : threads;
  return used > 0 ? used - 1 : 0;
}

}  // namespace host
