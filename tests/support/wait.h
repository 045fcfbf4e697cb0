// Waiting for something another process does.
#pragma once

#include <functional>

namespace kx_test {

// Polls until done() holds or the time is up; generous by default because CI machines are slow
// and busy, while a passing wait ends as soon as the condition holds.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);

}  // namespace kx_test
