/*
 * Builds a zip archive with libzip by registering each file's path as a source and leaving the
 * reading to the final close, so the source files must stay in place until write_package returns.
 */
#include "package.h"

#include <zip.h>

namespace publish {

bool write_package(const std::filesystem::path& archive, const std::vector<ReleaseFile>& files,
                   std::string& error) {
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) {
    error = "cannot create " + archive.string();
    return false;
  }
  for (const ReleaseFile& file : files) {
    zip_source_t* source = zip_source_file(zip, file.source.c_str(), 0, -1);
    if (source == nullptr || zip_file_add(zip, file.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // The archive takes over a source only when the add succeeds, so after a failure it is freed
      // here.
      zip_source_free(source);
      error = "cannot add " + file.name + " to " + archive.string() + ": " + zip_strerror(zip);
      zip_discard(zip);
      return false;
    }
  }
  // The files are read and compressed only here.
  if (zip_close(zip) != 0) {
    error = "cannot write " + archive.string() + ": " + zip_strerror(zip);
    zip_discard(zip);
    return false;
  }
  return true;
}

}  // namespace publish
