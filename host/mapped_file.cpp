/*
 * Platform-neutral side of the mapping: calls go to the backend in state_, and a null state_
 * behaves as an empty file.
 */
#include <algorithm>

#include "host/mapped_file.h"
#include "host/mapped_file_state.h"

namespace host {

MappedFile::MappedFile() = default;
// Defaulted here because deleting state_ needs the complete State type.
MappedFile::~MappedFile() = default;

const unsigned char* MappedFile::data() const {
  return state_ ? static_cast<const unsigned char*>(state_->address) : nullptr;
}

unsigned char* MappedFile::mutable_data() {
  return state_ && state_->writable ? static_cast<unsigned char*>(state_->address) : nullptr;
}

uint64_t MappedFile::size() const {
  return state_ ? state_->size : 0;
}

void MappedFile::Release(uint64_t offset, uint64_t size) {
  if (!state_ || state_->address == nullptr || offset >= state_->size) return;
  const uint64_t page = state_->PageSize();
  const uint64_t first = offset / page * page;
  // Clamping size before the addition keeps offset + size from wrapping. With 4096-byte pages,
  // offset 5000 and size 100 release 1004 bytes from 4096.
  const uint64_t end = std::min(state_->size, offset + std::min(size, state_->size - offset));
  state_->ReleasePages(first, end - first);
}

bool MappedFile::Close() {
  if (!state_) return true;
  const bool closed = state_->End();
  state_.reset();
  return closed;
}

}  // namespace host
