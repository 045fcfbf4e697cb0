// Switches off, for as long as it is asked to, the file-system redirection that Windows applies
// to 32-bit programs on 64-bit systems. Affects the calling thread only.
#pragma once

class Wow64FsRedirectionGuard {
 public:
  Wow64FsRedirectionGuard();
  ~Wow64FsRedirectionGuard();
  Wow64FsRedirectionGuard(const Wow64FsRedirectionGuard&) = delete;
  Wow64FsRedirectionGuard& operator=(const Wow64FsRedirectionGuard&) = delete;

  // 1 when the redirection was switched off, else 0.
  int Disable();
  void Revert();

 private:
  using DisableFunction = int (*)(void** old_value);
  using RevertFunction = int (*)(void* old_value);

  bool disabled_ = false;
  void* saved_value_ = nullptr;
  DisableFunction disable_function_ = nullptr;
  RevertFunction revert_function_ = nullptr;
};
