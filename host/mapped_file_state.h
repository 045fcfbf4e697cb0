// A mapping as the backends keep it: the view every platform has, and the handles behind it.
#pragma once

#include <cstdint>

#include "host/mapped_file.h"

namespace host {

struct MappedFile::State {
  virtual ~State() = default;
  // Unmaps and closes; false when the file cannot be closed whole.
  virtual bool End() = 0;
  virtual uint64_t PageSize() const = 0;
  // first is a multiple of PageSize(); the range lies within the mapping.
  virtual void ReleasePages(uint64_t first, uint64_t length) = 0;

  void* address = nullptr;
  uint64_t size = 0;
  bool writable = false;
};

}  // namespace host
