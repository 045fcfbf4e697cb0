/*
 * Starts the helpers first, then takes part in the work on the calling thread.
 */
#include "host/work_sharing.h"

#include <exception>
#include <thread>
#include <vector>

namespace host {

void run_with_helpers(size_t helpers, const std::function<void()>& helper,
                      const std::function<void()>& own) {
  // Destroying a jthread joins it, so the helpers are waited for even when `own` throws.
  std::vector<std::jthread> started;
  for (size_t i = 0; i < helpers; ++i) {
    try {
      started.emplace_back(helper);
    } catch (const std::exception&) {
      break;  // fewer threads do the same work
    }
  }
  own();
}

}  // namespace host
