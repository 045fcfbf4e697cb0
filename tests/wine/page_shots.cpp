// Draws the window's four pages with the Windows canvas (GDI+) into a folder, for the Linux suite
// to compare with its own drawing of them (pages_wine_test.cpp). Exit code 0 when every picture
// was written.
//
//   page_shots <folder>
#include <cstdio>

#include "tests/dui/page_shots.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_shots <folder>\n");
    return 2;
  }
  int failed = 0;
  for (int index = 0; index < dui_test::kShotPages; ++index)
    for (int dpi : dui_test::kShotDpis)
      if (!dui_test::write_page_shots(index, dpi, argv[1])) {
        std::fprintf(stderr, "page_shots: %s not written\n",
                     dui_test::shot_name(index, dpi).c_str());
        ++failed;
      }
  return failed == 0 ? 0 : 1;
}
