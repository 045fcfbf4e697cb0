// The byte counts a progress control shows: stored by the update worker, read by the control's
// timer on the UI thread. Each count is one atomic 64-bit value, so a reader never sees a torn
// number (it may see a new total with an old done count, which only affects one display).
#pragma once

#include <atomic>
#include <cstdint>

class ProgressCounts {
 public:
  enum class State { kUnknown, kRunning, kComplete };

  void Store(int64_t total, int64_t done) {
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
  }
  void Clear() { Store(0, 0); }
  int64_t Total() const { return total_.load(std::memory_order_relaxed); }
  int64_t Done() const { return done_.load(std::memory_order_relaxed); }

  // kUnknown while no total is known; kComplete (done cut to total) once done reaches it;
  // otherwise kRunning with percent = done / total x 100 in single precision.
  State Read(float& percent) {
    int64_t total = Total();
    int64_t done = Done();
    if (total <= 0) return State::kUnknown;
    if (done >= total) {
      done_.store(total, std::memory_order_relaxed);
      percent = 100.0f;
      return State::kComplete;
    }
    percent = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
    return State::kRunning;
  }

 private:
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> done_{0};
};
