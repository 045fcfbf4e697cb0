// A stand-in of the desktop's web-page opener (xdg-open) for one test: put first on PATH, it
// records the addresses it is asked to open instead of starting a browser.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kx_test {

class UrlOpener {
 public:
  UrlOpener();
  ~UrlOpener();  // PATH as it was
  UrlOpener(const UrlOpener&) = delete;
  UrlOpener& operator=(const UrlOpener&) = delete;

  // Every address opened so far, in order.
  std::vector<std::string> Opened() const;

 private:
  TempDir dir_;
  std::string old_path_;
};

}  // namespace kx_test
