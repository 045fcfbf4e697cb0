// The lock that serialises the read-modify-write cycles of all processes on one profile file, so
// concurrent writers lose nothing. Every write replaces the file, so the lock cannot simply be a
// lock on the file's current data.
#pragma once

#include <cstdint>
#include <string>

namespace host::profile {

class ProfileLock {
 public:
  // Blocks until the lock is held, or fails.
  explicit ProfileLock(const std::wstring& file);
  ~ProfileLock();
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

  bool Locked() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

}  // namespace host::profile
