// Code loaded while the program runs: a shared module whose bytes the program carries (an
// embedded resource), so that its libraries are loaded only when it is needed.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace host {

class LoadedModule {
 public:
  virtual ~LoadedModule() = default;
  // The address of an exported symbol; nullptr when there is none.
  virtual void* Symbol(const char* name) const = 0;
};

// Loads a module from its bytes; nullptr when it cannot be loaded (for instance when a library it
// needs is missing), with the loader's reason in `error`. The module stays loaded while the
// returned object lives.
std::unique_ptr<LoadedModule> load_module(std::span<const unsigned char> bytes,
                                          const std::string& name, std::string& error);

}  // namespace host
