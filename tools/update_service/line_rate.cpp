/*
 * Delays callers so that all of them together stay within one rate, by booking each transfer
 * behind the last.
 */
#include "line_rate.h"

#include <algorithm>
#include <thread>

namespace update_service {

LineRate::LineRate(int64_t bits_per_second)
    : nanoseconds_per_byte_(bits_per_second > 0 ? 8e9 / static_cast<double>(bits_per_second) : 0) {}

void LineRate::Take(size_t bytes) {
  if (!Limited()) return;
  const auto duration = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::nano>(nanoseconds_per_byte_ * static_cast<double>(bytes)));
  Clock::time_point done;
  {
    const std::lock_guard lock(mutex_);
    // An idle line starts from now, so unused time is not saved up. At 8000000 bits per second a
    // byte takes 1000 ns; two simultaneous calls of 1000 bytes end after 1 and 2 ms.
    free_at_ = std::max(free_at_, Clock::now()) + duration;
    done = free_at_;
  }
  // Sleeps without the lock, so others can book meanwhile.
  std::this_thread::sleep_until(done);
}

}  // namespace update_service
