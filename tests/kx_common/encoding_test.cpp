// Hexadecimal, RC4, the text cipher, base64 and CRC-32 against published vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx_common/other/other.h"

namespace oh = kx_common::other_helper;

namespace {

// Uses hex_decode, which is itself under test here, so a fault there also shows in the RC4 test.
// Expects whole pairs: an odd last digit would have no room in the result.
std::string from_hex(const std::string& hex) {
  std::string bytes(hex.size() / 2, '\0');
  oh::hex_decode(hex.data(), hex.size(), reinterpret_cast<unsigned char*>(bytes.data()),
                 bytes.size());
  return bytes;
}

// The pointer is good only while s lives and keeps its buffer, so the string must outlast the call
// it is passed to.
const unsigned char* u8(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

TEST(HexEncode, UppercaseHighNibbleFirstAndOnlyWholeBytesThatFit) {
  const unsigned char bytes[] = {0x00, 0x9F, 0xA5, 0xFF};
  // hex_encode is offered eight of the nine characters, and the last zero ends the string for the
  // comparison.
  char out[9] = {};
  EXPECT_EQ(oh::hex_encode(bytes, 4, out, 8), 8u);
  EXPECT_STREQ(out, "009FA5FF");

  char small[8];
  // The filler shows that nothing follows the two whole bytes, neither half a byte nor a
  // terminator.
  std::fill(std::begin(small), std::end(small), '#');
  EXPECT_EQ(oh::hex_encode(bytes, 4, small, 5), 4u);  // 5 / 2 = 2 whole bytes
  EXPECT_EQ(std::string(small, 8), "009F####");

  EXPECT_EQ(oh::hex_encode(nullptr, 4, out, 8), 0u);
}

TEST(HexDecode, Rules) {
  struct Case {
    std::string text;
    std::vector<unsigned char> bytes;
  };
  // In "A B" the blank takes the place of the low digit and counts as 0, giving A0; B then starts
  // a new pair without a second digit, giving B0.
  const Case cases[] = {
      {"0a 0B", {0x0A, 0x0B}},  // blanks between pairs are skipped
      {"  ff", {0xFF}},         // and before the first
      {"zz", {0x00}},           // non-digits count as 0
      {"1g", {0x10}},           //
      {"abc", {0xAB, 0xC0}},    // odd length: the last low nibble is 0
      {"0a ", {0x0A}},          // trailing blanks add nothing
      {"", {}},                 //
      {"A B", {0xA0, 0xB0}},    // a blank inside a pair is a non-digit
  };
  for (const Case& c : cases) {
    unsigned char out[8] = {};
    const size_t n = oh::hex_decode(c.text.data(), c.text.size(), out, sizeof out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes) << '"' << c.text << '"';
  }
}

TEST(HexDecode, StopsWhenTheOutputIsFull) {
  // The fourth byte lies past the stated size of 3 and must keep its 0x77.
  unsigned char out[4] = {0, 0, 0, 0x77};
  EXPECT_EQ(oh::hex_decode("010203040506", 12, out, 3), 3u);
  EXPECT_EQ(out[2], 0x03);
  EXPECT_EQ(out[3], 0x77);
}

// RFC 6229 key streams (plaintext of zeros) at offsets 0 and 16.
TEST(Rc4, Rfc6229KeyStreams) {
  struct Case {
    std::string key;
    std::string stream;
  };
  const Case cases[] = {
      {"0102030405",
       "b2396305f03dc027ccc3524a0a1118a8"
       "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708090a0b0c0d0e0f10",
       "9ac7cc9a609d1ef7b2932899cde41b97"
       "5248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const Case& c : cases) {
    const std::string key = from_hex(c.key);
    // RC4 combines the data with its key stream by exclusive or, so zeros come out as the stream
    // itself.
    std::string buffer(32, '\0');
    auto* data = reinterpret_cast<unsigned char*>(buffer.data());
    EXPECT_EQ(oh::rc4(data, data, buffer.size(), u8(key), key.size()), 32u);  // in place
    EXPECT_EQ(buffer, from_hex(c.stream)) << c.key;
  }
}

TEST(Rc4, NullPointersAndZeroCountsDoNothing) {
  unsigned char data[2] = {1, 2};
  const unsigned char key[1] = {9};
  EXPECT_EQ(oh::rc4(data, data, 2, nullptr, 1), 0u);
  EXPECT_EQ(oh::rc4(data, data, 2, key, 0), 0u);
  EXPECT_EQ(oh::rc4(data, data, 0, key, 1), 0u);
  EXPECT_EQ(oh::rc4(nullptr, data, 2, key, 1), 0u);
  // A refused call reports 0 and leaves the data as it was.
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 2);
}

TEST(TextCipher, KnownCiphertextsAsUppercaseHex) {
  EXPECT_EQ(oh::encrypt_text("Plaintext", "Key"), "BBF316E8D940AF0AD3");
  EXPECT_EQ(oh::encrypt_text("pedia", "Wiki"), "1021BF0420");
  EXPECT_EQ(oh::encrypt_text("Attack at dawn", "Secret"), "459448701A190F4FA514250A38D4");
  // Decryption takes lower-case digits too, though encryption writes upper case.
  EXPECT_EQ(oh::decrypt_text("4543cb48deea40ac797757fb1333", "Secret"), "Attack at dawn");
}

TEST(TextCipher, RoundTrips) {
  // The length is given because the text starts with a zero byte, where a plain literal would end.
  const std::string binary("\x00\xff\x10 text\r\n", 9);
  for (const std::string& text : {std::string("abc"), binary, std::string(5000, 'x')}) {
    const std::string hex = oh::encrypt_text(text, "launcher key");
    EXPECT_EQ(hex.size(), text.size() * 2);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(oh::decrypt_text(hex, "launcher key"), text);
  }
  // Every call starts a fresh cipher state.
  EXPECT_EQ(oh::encrypt_text("abc", "k"), oh::encrypt_text("abc", "k"));
}

TEST(TextCipher, EmptyTextOrKeyGivesEmpty) {
  EXPECT_EQ(oh::encrypt_text("", "key"), "");
  EXPECT_EQ(oh::decrypt_text("", "key"), "");
  // No key means no cipher: the text must not come out merely hex-encoded.
  EXPECT_EQ(oh::encrypt_text("secret", ""), "");
  EXPECT_EQ(oh::decrypt_text("AABB", ""), "");
}

TEST(TextCipher, DecryptTakesBlanksAndAnOddDigit) {
  const std::string hex = oh::encrypt_text("hello", "k");
  std::string spaced;
  for (size_t i = 0; i < hex.size(); i += 2) spaced += " " + hex.substr(i, 2);
  EXPECT_EQ(oh::decrypt_text(spaced, "k"), "hello");
  // Ten digits and one more make six bytes. The sixth comes from half a pair, so only the length
  // is checked.
  EXPECT_EQ(oh::decrypt_text(hex + "7", "k").size(), 6u);
}

// RFC 4648 section 10.
TEST(Base64, Rfc4648VectorsBothWays) {
  // Lengths 1 to 6 cover each remainder by three twice, so two, one and no padding characters all
  // occur.
  const std::pair<std::string, std::string> vectors[] = {
      {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(oh::base64_encode(plain), encoded);
    EXPECT_EQ(oh::base64_decode(encoded), plain);
  }
  EXPECT_EQ(oh::base64_encode(""), "");
  EXPECT_EQ(oh::base64_decode(""), "");
}

TEST(Base64, LongBinaryInputHasNoLineBreaksAndRoundTrips) {
  std::string bytes;
  // Multiples of 7 run through all 256 byte values before they repeat, zero bytes included.
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>(i * 7));
  const std::string encoded = oh::base64_encode(bytes);
  // 3000 bytes are 1000 groups of three, each written as four characters, with no padding.
  EXPECT_EQ(encoded.size(), 4000u);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(oh::base64_decode(encoded), bytes);
}

TEST(Base64, TextThatIsNotBase64DecodesToNothing) {
  // The exclamation mark is outside the alphabet; the result is empty rather than partly decoded.
  EXPECT_EQ(oh::base64_decode("!!!!"), "");
}

TEST(TextCrc32, PublishedValues) {
  EXPECT_EQ(oh::text_crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(oh::text_crc32("abc"), 0x352441C2u);
  EXPECT_EQ(oh::text_crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  // An empty text has CRC 0, and a null pointer is treated the same.
  EXPECT_EQ(oh::text_crc32(""), 0u);
  EXPECT_EQ(oh::text_crc32(nullptr), 0u);
}
