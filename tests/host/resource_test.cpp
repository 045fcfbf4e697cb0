/*
 * Checks that find_resource returns embedded files unchanged, matches the type without regard to
 * case, and gives an empty span for a pair it doesn't know. The expected bytes come from the
 * source tree at run time, so the embedded copy and the file on disk must agree.
 */
#include "host/resource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The resources are embedded into this test by kx_add_resources in tests/CMakeLists.txt.

std::string ReadSourceFile(const std::string& relative) {
  // Binary mode stops line end translation, which would spoil a byte comparison. A file that can't
  // be opened reads as an empty string.
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string AsString(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(FindResource, ReturnsTheEmbeddedFileByteForByte) {
  const std::string icon = ReadSourceFile("assets/launcher.ico");
  // Without this, an unreadable icon and a failed lookup would both be empty and compare equal.
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(AsString(host::find_resource(L"MYRES", 131)), icon);

  const std::string all_bytes = ReadSourceFile("tests/host/data/all_bytes.bin");
  ASSERT_EQ(all_bytes.size(), 512u);
  EXPECT_EQ(AsString(host::find_resource(L"BINRES", 7)), all_bytes);
}

TEST(FindResource, ComparesTheTypeWithoutCase) {
  for (const wchar_t* type : {L"myres", L"MyRes", L"MYRES"}) {
    EXPECT_EQ(host::find_resource(type, 131).size(), ReadSourceFile("assets/launcher.ico").size())
        << "type " << testing::PrintToString(std::wstring(type));
  }
}

TEST(FindResource, UnknownTypeOrIdOrEmptyFileGivesNothing) {
  struct Case {
    const wchar_t* type;
    uint16_t id;
  };
  // Near misses: ids on either side of 131, a type one letter short or long, and an id that exists
  // only under the other type.
  for (const Case& c :
       {Case{L"MYRES", 130}, Case{L"MYRES", 132}, Case{L"MYRE", 131}, Case{L"MYRESX", 131},
        Case{L"", 131}, Case{L"BINRES", 131}, Case{L"BINRES", 8}}) {
    EXPECT_TRUE(host::find_resource(c.type, c.id).empty())
        << testing::PrintToString(std::wstring(c.type)) << " " << c.id;
  }
}

}  // namespace
