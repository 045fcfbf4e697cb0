/*
 * Checks that the version resource of a PE or ELF file comes out as one block of bytes, and that
 * values are found in that block by path. Most tests pass a fixture file to get_file_version_info
 * and its result to ver_query_value; ReadFixed and Text turn the bytes found into values that can
 * be compared. An empty block stands for a file without a usable resource, an empty optional for a
 * path that is not there. The last test builds damaged blocks by hand to check that the lookup
 * ends and finds nothing.
 */
#include "host/version_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/le_bytes.h"
#include "host/text.h"
#include "support/temp_dir.h"
#include "support/version_fixtures.h"

namespace {

// This test executable carries a version resource from kx_add_version_info (tests/CMakeLists.txt).
constexpr wchar_t kOwnProductVersion[] = L"3.1.4.1";
// Each word holds two parts, the higher one in the upper 16 bits, so these stand for 2.7.18.28.
constexpr uint32_t kOwnFileVersionMs = (2u << 16) | 7u, kOwnFileVersionLs = (18u << 16) | 28u;

const wchar_t kFixed[] = L"\\";
const wchar_t kTranslation[] = L"\\VarFileInfo\\Translation";
// The table name is the language 0804 followed by the code page 04b0, both in hex.
const wchar_t kProductVersion[] = L"\\StringFileInfo\\080404b0\\ProductVersion";

using VersionInfoTest = kx_test::VersionFixtures;

// The marker keeps a missing value apart from one that is present but empty.
std::wstring Text(const std::optional<std::string>& value) {
  return value ? host::utf16le_to_wide(*value) : L"<none>";
}

struct Fixed {
  uint32_t signature = 0, file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0;
};
// The fixed part is 13 fields of 32 bits, 52 bytes; offset 4 is skipped. Any other size gives all
// zeros, which the callers' signature checks then catch.
Fixed ReadFixed(const std::string& block) {
  const std::optional<std::string> value = host::ver_query_value(block, kFixed);
  if (!value || value->size() != 52) return {};
  return {host::le::read32(*value, 0), host::le::read32(*value, 8), host::le::read32(*value, 12),
          host::le::read32(*value, 16), host::le::read32(*value, 20)};
}

TEST_F(VersionInfoTest, PeWithStringTableGivesFixedPartTranslationAndStrings) {
  const std::string block = host::get_file_version_info(Fixture("with_strings.exe"));
  ASSERT_FALSE(block.empty());
  // The block starts with its own total length, this field included.
  EXPECT_EQ(host::le::read16(block, 0), block.size());

  const Fixed fixed = ReadFixed(block);
  EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
  // 0x00010002 and 0x00030004 are 1.2 and 3.4, the same version as the FileVersion string below.
  EXPECT_EQ(fixed.file_ms, 0x00010002u);
  EXPECT_EQ(fixed.file_ls, 0x00030004u);
  EXPECT_EQ(fixed.product_ms, 0x00050006u);
  EXPECT_EQ(fixed.product_ls, 0x00070008u);

  // The first language of the resource wins over the second one (version 9.9.9.9).
  const std::optional<std::string> translation = host::ver_query_value(block, kTranslation);
  ASSERT_TRUE(translation);
  ASSERT_EQ(translation->size(), 4u);
  // Language and code page are two little-endian words; together they spell the table name
  // 080404b0.
  EXPECT_EQ(host::le::read16(*translation, 0), 0x0804);
  EXPECT_EQ(host::le::read16(*translation, 2), 0x04B0);

  EXPECT_EQ(Text(host::ver_query_value(block, kProductVersion)), L"5.6.7.8");
  EXPECT_EQ(Text(host::ver_query_value(block, L"\\StringFileInfo\\080404b0\\FileVersion")),
            L"1.2.3.4");
  EXPECT_EQ(Text(host::ver_query_value(block, L"\\StringFileInfo\\080404b0\\ProductName")),
            L"Fixture Product");
}

TEST_F(VersionInfoTest, SubBlockNamesCompareWithoutCase) {
  const std::string block = host::get_file_version_info(Fixture("with_strings.exe"));
  for (const wchar_t* path : {L"\\stringfileinfo\\080404B0\\productversion",
                              L"\\STRINGFILEINFO\\080404b0\\PRODUCTVERSION"}) {
    EXPECT_EQ(Text(host::ver_query_value(block, path)), L"5.6.7.8");
  }
}

TEST_F(VersionInfoTest, MissingPartsGiveNothing) {
  const std::string block = host::get_file_version_info(Fixture("with_strings.exe"));
  // Each path fails differently: an unknown table, an unknown string, and two names that merely
  // begin with an existing one.
  for (const wchar_t* path :
       {L"\\StringFileInfo\\040904b0\\ProductVersion", L"\\StringFileInfo\\080404b0\\CompanyName",
        L"\\StringFileInfo\\080404b0\\ProductVersionX", L"\\VarFileInfo\\Translations"}) {
    EXPECT_FALSE(host::ver_query_value(block, path)) << testing::PrintToString(std::wstring(path));
  }
}

TEST_F(VersionInfoTest, PeWithOnlyTheFixedPartHasNoStrings) {
  const std::string block = host::get_file_version_info(Fixture("fixed_only.exe"));
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(ReadFixed(block).signature, 0xFEEF04BDu);
  // A zero version counts here only because the signature was read; ReadFixed also gives zeros
  // when it finds nothing.
  EXPECT_EQ(ReadFixed(block).file_ms, 0u);
  EXPECT_FALSE(host::ver_query_value(block, kTranslation));
  EXPECT_FALSE(host::ver_query_value(block, kProductVersion));
}

TEST_F(VersionInfoTest, FilesWithoutVersionResourceGiveEmpty) {
  dir_->Write("notes.txt", "MZ but not a program");
  // The literal is split because E is a hex digit and would join the escape. The file ends after
  // seven bytes, well inside an ELF header.
  dir_->Write("elf_stub",
              "\x7F"
              "ELF\x02\x01\x01");
  for (const std::wstring& path :
       {Fixture("no_version.exe"), Fixture("elf64_none.o"), Fixture("missing.exe"),
        Fixture("notes.txt"), Fixture("elf_stub"), std::wstring(dir_->wpath())}) {
    EXPECT_EQ(host::get_file_version_info(path), "") << testing::PrintToString(path);
  }
}

TEST_F(VersionInfoTest, TruncatedPeGivesEmptyUntilTheWholeBlockIsThere) {
  const std::string whole = dir_->Read("with_strings.exe");
  const std::string full = host::get_file_version_info(Fixture("with_strings.exe"));
  ASSERT_FALSE(full.empty());
  // The block lies in the file byte for byte, so finding it gives the offset from which a cut no
  // longer matters.
  const size_t block_end = whole.find(full) + full.size();
  // Cuts through the headers, the resource tree, the version block and what follows it.
  for (size_t size = 0; size < whole.size(); size += 13) {
    dir_->Write("cut.exe", whole.substr(0, size));
    EXPECT_EQ(host::get_file_version_info(Fixture("cut.exe")), size >= block_end ? full : "")
        << "cut at " << size;
  }
}

TEST_F(VersionInfoTest, Pe32PlusAndElf32CarryTheSameBlock) {
  const std::string reference = host::get_file_version_info(Fixture("with_strings.exe"));
  ASSERT_FALSE(reference.empty());
  // The block must not depend on the container, neither on the PE's word size nor on PE against
  // ELF.
  for (const char* name : {"with_strings64.exe", "elf32.o"}) {
    EXPECT_EQ(host::get_file_version_info(Fixture(name)), reference) << name;
  }
}

TEST(VersionInfo, OwnExecutableCarriesItsVersionSection) {
  const std::string block = host::get_file_version_info(KX_BIN_DIR L"/version_info_test");
  ASSERT_FALSE(block.empty());
  const Fixed fixed = ReadFixed(block);
  EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.file_ms, kOwnFileVersionMs);
  EXPECT_EQ(fixed.file_ls, kOwnFileVersionLs);
  EXPECT_EQ(Text(host::ver_query_value(block, kProductVersion)), kOwnProductVersion);
  // Non-ASCII text and quotation marks must survive the way the build writes the resource.
  EXPECT_EQ(Text(host::ver_query_value(block, L"\\StringFileInfo\\080404b0\\ProductName")),
            L"KX 版本测试");
  EXPECT_EQ(Text(host::ver_query_value(block, L"\\StringFileInfo\\080404b0\\FileDescription")),
            L"Version \"test\" program");
}

TEST(VerQueryValue, MalformedBlocksGiveNothing) {
  // Appends a node header of length, value length 0 and type 1, then the key with its NUL, padded
  // to four bytes. Padding goes by the size of the whole buffer, so nodes must be appended in
  // order from its start.
  auto node = [](std::string& out, std::u16string_view key, uint16_t length) {
    host::le::append16(out, length);
    host::le::append16(out, 0);
    host::le::append16(out, 1);
    for (char16_t c : key) host::le::append16(out, c);
    host::le::append16(out, 0);
    while (out.size() % 4) out.push_back('\0');
  };
  // A child whose length is too small to hold a header must stop the walk, not loop on it; one
  // that claims more than its parent holds must not be read.
  for (uint16_t child_length : {0, 2, 0xFFFF}) {
    std::string block;
    node(block, u"VS_VERSION_INFO", 0);
    node(block, u"StringFileInfo", child_length);
    // The root's length is known only once the child is in. The root takes 40 bytes and the child
    // 36, and 76 fits in the low byte alone.
    block[0] = static_cast<char>(block.size());
    EXPECT_FALSE(host::ver_query_value(block, L"\\StringFileInfo")) << child_length;
    EXPECT_FALSE(host::ver_query_value(block, kProductVersion)) << child_length;
  }
  EXPECT_FALSE(host::ver_query_value("", kFixed));
  // The block claims 64 bytes but has only six.
  EXPECT_FALSE(host::ver_query_value(std::string("\x40\x00\x00\x00\x00\x00", 6), kFixed));
}

}  // namespace
