// A value of each thread whose clean-up runs when that thread ends: a pthread key on Linux,
// fiber-local storage on Windows. mingw runs the destructors of C++ thread_local objects after the
// thread's storage for them is gone, so objects that need one use this instead.
#pragma once

#include <cstdint>

namespace host {

class ThreadSlot {
 public:
  // clean_up gets each thread's value, when not null, as the thread ends.
  explicit ThreadSlot(void (*clean_up)(void*));
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  // The calling thread's value; nullptr until it sets one.
  void* Get() const;
  void Set(void* value) const;

 private:
  uint32_t key_ = 0;
};

}  // namespace host
