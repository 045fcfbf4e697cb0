// MD5 and SHA-256 of texts, buffers and files.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kx_common/curl/digest_pipe.h"
#include "kx_common/other/other.h"
#include "kx_common/other/xmd5.h"
#include "support/md5.h"
#include "support/temp_dir.h"

namespace oh = kx_common::other_helper;

namespace {

// RFC 1321 appendix A.5 test suite.
const std::pair<const char*, const char*> kRfc1321[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

// FIPS 180-2 appendix B examples, the last a million "a".
const std::pair<std::string, const char*> kFips180[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

// Bytes that differ at every position, so a digest over the wrong range shows.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
  return bytes;
}

// Uppercase MD5 of the bytes, NUL bytes and the empty text included.
// The expected digests, from OpenSSL rather than the helpers under test.
std::wstring digest_of(std::string_view bytes) {
  const std::string hex = kx_test::Md5Upper(bytes);
  return std::wstring(hex.begin(), hex.end());
}
std::wstring lower_digest_of(std::string_view bytes) {
  const std::string hex = kx_test::Md5Hex(bytes);
  return std::wstring(hex.begin(), hex.end());
}
std::wstring sha256_of(std::string_view bytes) {
  const std::string hex = kx_test::Sha256Hex(bytes);
  return std::wstring(hex.begin(), hex.end());
}

}  // namespace

TEST(Md5, Rfc1321SuiteThroughEveryTextInterface) {
  for (const auto& [text, digest] : kRfc1321) {
    EXPECT_EQ(oh::md5_hex(text), digest) << text;
    const size_t length = std::string(text).size();
    if (length > 0) {
      char out[33] = {};
      EXPECT_TRUE(oh::md5_buffer_hex(out, reinterpret_cast<const unsigned char*>(text), length));
      EXPECT_STREQ(out, digest);
    }
  }
}

TEST(Sha256, Fips180Examples) {
  for (const auto& [text, digest] : kFips180) {
    EXPECT_EQ(oh::sha256_hex(text), digest) << text.substr(0, 60);
  }
}

TEST(Md5, BufferFailsOnNullOrEmptyInput) {
  char out[33] = {};
  const unsigned char byte = 'a';
  EXPECT_FALSE(oh::md5_buffer_hex(out, nullptr, 1));
  EXPECT_FALSE(oh::md5_buffer_hex(out, &byte, 0));
  EXPECT_FALSE(oh::md5_buffer_hex(nullptr, &byte, 1));
  EXPECT_EQ(oh::md5_hex(nullptr), "");
}

TEST(Xmd5, PiecewiseUpdatesAndReinitialisation) {
  const std::string text = kRfc1321[6].first;
  XMD5 md5;
  for (size_t i = 0; i < text.size(); i += 7) {
    md5.Update(reinterpret_cast<const unsigned char*>(text.data() + i),
               std::min<size_t>(7, text.size() - i));
  }
  md5.Final();
  char hex[33] = {};
  oh::hex_encode(md5.GetDigest(), 16, hex, 32);
  EXPECT_STREQ(hex, kRfc1321[6].second);
  EXPECT_EQ(md5.GetDigest()[16], 0);

  md5.Init();
  md5.Update(reinterpret_cast<const unsigned char*>("abc"), 3);
  md5.Final();
  oh::hex_encode(md5.GetDigest(), 16, hex, 32);
  EXPECT_STREQ(hex, kRfc1321[2].second);
}

// The pipe hashes in blocks of 64 KiB on a thread of its own and holds sixteen: pieces that end
// inside and exactly at block ends, and files longer than the blocks it holds.
TEST(DigestPipe, AgreesWithTheWholeDigestAtEverySplit) {
  constexpr size_t kBlock = 64 * 1024;
  const struct {
    size_t size;
    size_t piece;
  } cases[] = {{0, 1},
               {1, 1},
               {kBlock, kBlock},
               {kBlock + 1, 16384},
               {kBlock - 1, 7},
               {17 * kBlock + 3, 16384},
               {3 << 20, (1 << 20) + 7}};
  kx_common::curl::DigestPipe pipe;  // one pipe for all: each Finish starts the next file
  pipe.HashSha256(true);
  pipe.Reset();
  for (const auto& c : cases) {
    const std::string bytes = pattern(c.size);
    for (size_t at = 0; at < bytes.size(); at += c.piece) {
      pipe.Add(bytes.data() + at, std::min(c.piece, bytes.size() - at));
    }
    std::wstring sha256;
    EXPECT_EQ(pipe.Finish(&sha256), digest_of(bytes)) << c.size << " in pieces of " << c.piece;
    EXPECT_EQ(sha256, sha256_of(bytes)) << c.size << " in pieces of " << c.piece;
  }
}

TEST(DigestPipe, ResetDropsWhatWasAdded) {
  const std::string before = pattern(700000);
  kx_common::curl::DigestPipe pipe;
  pipe.Add(before.data(), before.size());
  pipe.Reset();
  pipe.Add("abc", 3);
  std::wstring sha256 = L"left";
  EXPECT_EQ(pipe.Finish(&sha256), oh::utf8_to_wide(kRfc1321[2].second));
  EXPECT_EQ(sha256, L"");  // not asked for
}

class FileMd5 : public ::testing::Test {
 protected:
  kx_test::TempDir dir_;
  // Larger than one 1024-byte read, and not a multiple of it.
  const std::string bytes_ = pattern(5000);
  const std::wstring path_ = dir_.Write("data.bin", bytes_).wstring();
};

// The whole file in upper case, or its first bytes up to a limit in lower case, at sizes around
// the reads' ends (1024 bytes, then 64 KiB) and limits inside, at and past the end.
TEST_F(FileMd5, WholeFileOrItsBeginning) {
  for (size_t size :
       {0u, 1u, 1023u, 1024u, 2048u, 5000u, 65535u, 65536u, 65537u, 131072u, 200001u}) {
    const std::string bytes = pattern(size);
    const std::wstring path = dir_.Write("sized.bin", bytes).wstring();
    EXPECT_EQ(oh::get_file_md5_upper(path), digest_of(bytes)) << size;
    std::wstring md5;
    std::wstring sha256;
    EXPECT_TRUE(oh::get_file_md5_sha256(path, md5, sha256)) << size;
    EXPECT_EQ(md5, digest_of(bytes)) << size;
    EXPECT_EQ(sha256, sha256_of(bytes)) << size;
    // (size - 1 of no bytes is the largest limit.)
    for (uint64_t limit : std::initializer_list<uint64_t>{0, 1, 1024, 1500, size / 2, size - 1,
                                                          size, size + 1, UINT64_MAX}) {
      EXPECT_EQ(oh::get_file_md5(path, limit),
                lower_digest_of(std::string_view(bytes).substr(0, static_cast<size_t>(limit))))
          << size << " up to " << limit;
    }
  }
}

// Many files on every core: each digest in its path's place, the failures empty as one by one.
TEST_F(FileMd5, ManyFilesKeepTheirOrder) {
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < 40; ++i) {
    paths.push_back(dir_.Write("many/" + std::to_string(i), pattern(i * 7919)).wstring());
  }
  paths.insert(paths.begin() + 3, dir_.wpath() + L"/missing.bin");
  paths.insert(paths.begin() + 7, dir_.wpath());
  paths.push_back(paths[10]);
  std::vector<std::wstring> expected;
  for (const std::wstring& path : paths) expected.push_back(oh::get_file_md5_upper(path));
  EXPECT_EQ(oh::get_files_md5_upper(paths), expected);
  EXPECT_EQ(expected[3], L"");
  EXPECT_EQ(expected[7], L"");
  EXPECT_EQ(expected[8], digest_of(pattern(6 * 7919)));  // the seventh file, after two inserts
  EXPECT_EQ(oh::get_files_md5_upper({path_}), std::vector<std::wstring>{digest_of(bytes_)});
  EXPECT_TRUE(oh::get_files_md5_upper({}).empty());
}

TEST_F(FileMd5, MissingFilesAndFoldersGiveEmpty) {
  const std::wstring missing = dir_.wpath() + L"/missing.bin";
  EXPECT_EQ(oh::get_file_md5_upper(missing), L"");
  EXPECT_EQ(oh::get_file_md5(missing, 100), L"");
  EXPECT_EQ(oh::get_file_md5_upper(dir_.wpath()), L"");
  EXPECT_EQ(oh::get_file_md5(dir_.wpath(), 100), L"");
  std::wstring md5 = L"left";
  std::wstring sha256 = L"left";
  EXPECT_FALSE(oh::get_file_md5_sha256(missing, md5, sha256));
  EXPECT_EQ(md5 + sha256, L"");
}

TEST_F(FileMd5, NamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(oh::get_file_md5_upper(dir_.wpath() + L"/DATA.BIN"), oh::get_file_md5_upper(path_));
}

// Short paths are refused before any file is looked at, even one that exists.
TEST(FileMd5Short, PathOfThreeCharactersOrFewerIsEmpty) {
  kx_test::TempDir dir;
  dir.Write("abc", "content");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(oh::get_file_md5(L"abc", 100), L"");
  EXPECT_EQ(oh::get_file_md5(L"./abc", 100).size(), 32u);  // the same file, named longer
  EXPECT_EQ(oh::get_file_md5_upper(L"abc").size(), 32u);   // the rule is get_file_md5's alone
  std::filesystem::current_path(previous);
}
