// Extraction of a skin package: any bytes as the archive, every entry asked for, into a folder two
// levels below the archive; nothing may appear outside that folder.
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_target.h"
#include "fuzz/temp_folder.h"
#include "kx_common/other/zip_entries.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = fuzz_temp_folder();
  const fs::path archive = root / "package.zip";
  const fs::path destination = root / "a" / "b";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kx_common::other_helper::extract_zip_entries(archive.wstring(), L"", destination.wstring());
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == destination) {
      it.disable_recursion_pending();
      continue;
    }
    fuzz_check(it->path() == archive || it->path() == root / "a");
  }
  std::error_code ec;
  fs::remove_all(destination, ec);
  return 0;
}
