/*
 * Loads a shared module from bytes in memory: load_module copies them into a memory file, opens
 * that with dlopen, and gives the handle to a DlModule, which owns it from then on.
 */
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "host/module.h"

namespace host {
namespace {

class DlModule : public LoadedModule {
 public:
  explicit DlModule(void* handle) : handle_(handle) {}
  // Addresses obtained from Symbol must not be used once this drops the last reference to the
  // module.
  ~DlModule() override { dlclose(handle_); }
  void* Symbol(const char* name) const override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

bool write_all(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    // write may take only part of the span, so the loop continues with the rest.
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::unique_ptr<LoadedModule> load_module(std::span<const unsigned char> bytes,
                                          const std::string& name, std::string& error) {
  error.clear();
  if (bytes.empty()) {
    error = "no module bytes";
    return nullptr;
  }
  // An anonymous memory file: nothing is written to disk, and nothing is left behind.
  const int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) {
    error = "memfd_create failed";
    return nullptr;
  }
  void* handle = nullptr;
  if (write_all(fd, bytes)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
    // call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      error = reason ? reason : "dlopen failed";
    }
  } else {
    error = "cannot write the module";
  }
  // dlopen needs the descriptor for its path; afterwards the module's own mappings keep the memory
  // file alive.
  close(fd);
  if (handle == nullptr) return nullptr;
  return std::make_unique<DlModule>(handle);
}

}  // namespace host
