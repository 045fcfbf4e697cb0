// File and product versions from version resources, on the PE and ELF files that the host's
// fixture script writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kx_common/other/other.h"
#include "support/temp_dir.h"
#include "support/version_fixtures.h"

namespace oh = kx_common::other_helper;

namespace {

using Versions = kx_test::VersionFixtures;

}  // namespace

TEST_F(Versions, FileAndProductVersionOfTheFirstLanguage) {
  struct Case {
    const char* file;
    const char* file_version;
    const wchar_t* product_version;
  };
  // with_strings.exe: fixed 1.2.3.4, strings 5.6.7.8 under 080404b0, a second language 9.9.9.9.
  const Case cases[] = {
      {"with_strings.exe", "1.2.3.4", L"5.6.7.8"},
#ifndef _WIN32
      // Our Linux programs carry the resource in an ELF section.
      {"elf32.o", "1.2.3.4", L"5.6.7.8"},
      {"elf64_none.o", "", L""},
#endif
      {"fixed_only.exe", "0.0.0.0", L""},  // no string table
      {"no_version.exe", "", L""},
      {"missing.exe", "", L""},
  };
  for (const Case& c : cases) {
    const std::wstring path = Fixture(c.file);
    EXPECT_EQ(oh::get_file_version(oh::wide_to_ansi(path)), c.file_version) << c.file;
    EXPECT_EQ(oh::get_product_version(path), c.product_version) << c.file;
  }
}
