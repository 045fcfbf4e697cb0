// One line that every answer's body goes through at a set rate: a home line, whose connections
// all share it, so that a client's transfers take the time they would take there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace update_service {

class LineRate {
 public:
  // 0: no limit.
  explicit LineRate(int64_t bits_per_second);

  bool Limited() const { return nanoseconds_per_byte_ > 0; }
  // Waits until the line has carried the bytes, after those of every earlier call.
  void Take(size_t bytes);

 private:
  using Clock = std::chrono::steady_clock;

  double nanoseconds_per_byte_;
  std::mutex mutex_;
  Clock::time_point free_at_;
};

}  // namespace update_service
