// Where a skin's files come from: a folder, a zip file on disk, or zip bytes in memory (the zip
// embedded in the executable). Names inside a skin use "/" or "\" and ignore case in zips.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "dui/ui_base.h"

namespace DuiLib {

class SkinSource {
 public:
  virtual ~SkinSource() = default;
  // The bytes of one file of the skin; nullopt when it is missing, unreadable or larger than
  // kMaxSkinFileBytes.
  virtual std::optional<std::string> Read(const CDuiString& name) const = 0;

  static std::unique_ptr<SkinSource> FromFolder(const CDuiString& folder);
  // nullptr when the file is not a readable zip.
  static std::unique_ptr<SkinSource> FromZipFile(const CDuiString& path);
  // The bytes must outlive the source (resources of the executable do).
  static std::unique_ptr<SkinSource> FromZipMemory(std::span<const unsigned char> bytes);
};

}  // namespace DuiLib
