/*
 * Each ThreadSlot wraps one pthread key: a value is private to its thread, and non-null ones go to
 * clean_up at thread exit.
 */
#include <pthread.h>

#include "host/thread_slot.h"

namespace host {

ThreadSlot::ThreadSlot(void (*clean_up)(void*)) {
  pthread_key_t key = 0;
  pthread_key_create(&key, clean_up);
  key_ = static_cast<uint32_t>(key);
}

void* ThreadSlot::Get() const {
  return pthread_getspecific(static_cast<pthread_key_t>(key_));
}

void ThreadSlot::Set(void* value) const {
  pthread_setspecific(static_cast<pthread_key_t>(key_), value);
}

}  // namespace host
