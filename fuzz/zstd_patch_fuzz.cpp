// Patches: any bytes applied to the installed file, as the worker applies them, into a new file
// whose size the first two bytes choose (1 to 65,536 bytes). Nothing may crash, hang or hold
// memory; what is accepted is a patch that made exactly the file.
#include <string>

#include "fuzz/delta_fixture.h"
#include "fuzz/fuzz_target.h"
#include "host/mapped_file.h"
#include "kx_common/delta/zstd_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t target_size = (data[0] | data[1] << 8) + 1;
  const std::filesystem::path patch = fuzz_temp_folder() / "patch.zst";
  const std::filesystem::path made = fuzz_temp_folder() / "made.bin";
  std::ofstream(patch, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  host::MappedFile source;
  host::MappedFile target;
  fuzz_check(source.OpenRead(fuzz_installed_file().wstring()));
  fuzz_check(target.Create(made.wstring(), target_size));
  const bool applied = kx_common::delta::apply_patch(source, patch.wstring(), target);
  fuzz_check(target.Close());
  fuzz_check(!applied || std::filesystem::file_size(made) == target_size);
  return 0;
}
