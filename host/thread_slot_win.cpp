#include <windows.h>

#include "host/thread_slot.h"

namespace host {

ThreadSlot::ThreadSlot(void (*clean_up)(void*)) {
  // The callback's convention is the one of x64 functions anyway.
  key_ = FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(clean_up));
}

void* ThreadSlot::Get() const {
  return FlsGetValue(key_);
}

void ThreadSlot::Set(void* value) const {
  FlsSetValue(key_, value);
}

}  // namespace host
