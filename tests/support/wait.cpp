/*
 * Polls a condition against the steady clock, so changes of the system time do not affect the
 * wait.
 */
#include "support/wait.h"

#include <chrono>
#include <thread>

namespace kx_test {

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Tested before the deadline, so even a timeout of 0 calls done once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace kx_test
