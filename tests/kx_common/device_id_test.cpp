/*
 * Checks the steps that turn facts about a machine into its device ID. The first data row of each
 * captured answer is cut out, four rows and a MAC address are joined between bars, and the digest
 * of that text is hashed together with the machine digest and a comma-separated list of the facts.
 * Most tests feed fixed strings and state exact results; the last runs on the machine at hand, so
 * it checks only shapes, limits and agreement between the functions.
 */
#include "kx_common/other/device_id.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "support/md5.h"

namespace {

namespace oh = kx_common::other_helper;

// Hexadecimal digits in upper case, in groups of two separated by sep when sep is not 0.
bool upper_hex(std::string_view text, size_t digits, char sep = 0) {
  // Each pair takes three places with its separator, less the one missing at the end: 12 digits
  // give 6 * 3 - 1 = 17.
  const size_t length = sep ? digits / 2 * 3 - 1 : digits;
  if (text.size() != length) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool separator_place = sep && i % 3 == 2;
    if (separator_place ? c != sep : !std::isdigit(c) && (c < 'A' || c > 'F')) return false;
  }
  return true;
}

// Fills the output with 0x7F first, so that a terminator written by the function can be told from
// a buffer it left alone. Only an empty result may leave it alone.
std::string first_row(std::string_view captured, size_t out_size = 4096) {
  std::string out(out_size, '\x7f');
  const size_t n = oh::wmic_first_row(captured, out.data(), out_size);
  EXPECT_EQ(out[n], n == 0 && out[0] == '\x7f' ? '\x7f' : '\0') << "terminator";
  return out.substr(0, n);
}

TEST(WmicRowRules, OnlyTheFirstRowTrimmedAndFromTwoCharactersOn) {
  // The first line is the header whatever it holds, even nothing, and a row counts only when a
  // line break closes it.
  const std::pair<std::string_view, std::string> cases[] = {
      {"Manufacturer  Name   \r\r\nGenuineIntel  Xeon   \r\r\n\r\r\n", "GenuineIntel  Xeon"},
      {"Model  \r\r\n  Disk A  \r\r\n  Disk B  \r\r\n\r\r\n", "Disk A"},  // first row only
      {"H\r\nX\r\n", ""},                                                 // one character
      {"H\r\n \t X \r\n", ""},
      {"H\nAB\n", "AB"},
      {"H\n   \r\r\n", ""},
      {"H\nrow without end", ""},
      {"no line break at all", ""},
      {"", ""},
      {std::string_view("H\nab\0cd\n", 8), ""},  // the text ends at its first zero byte
      {"\nleading header line missing\n", "leading header line missing"},
  };
  for (const auto& [captured, row] : cases) {
    EXPECT_EQ(first_row(captured), row) << captured;
  }
}

TEST(WmicRowRules, CutToTheOutputSize) {
  EXPECT_EQ(first_row("H\nABCDEFGH\n", 5), "ABCD");
  char untouched = 'x';
  // With size 0 there is no room even for a terminator, so the byte must stay as it was.
  EXPECT_EQ(oh::wmic_first_row("H\nAB\n", &untouched, 0), 0u);
  EXPECT_EQ(untouched, 'x');
}

struct AssembleCase {
  std::vector<std::string> answers;
  std::string mac;
  std::string text;
};

TEST(HardwareText, BarsRowsAndMac) {
  const std::string cpu = "Manufacturer  Name\r\r\nGenuineIntel  Xeon\r\r\n\r\r\n";
  const std::string board = "Manufacturer  Product\r\r\nASUS  B450\r\r\n\r\r\n";
  // One bar opens the text and one closes each of the four rows, empty or not, which makes five. A
  // MAC address adds itself and a sixth bar; without one, neither appears.
  const AssembleCase cases[] = {
      {{cpu, board, "", ""},
       "AA:BB:CC:DD:EE:FF",
       "|GenuineIntel  Xeon|ASUS  B450|||AA:BB:CC:DD:EE:FF|"},
      {{cpu, "", "", board}, "", "|GenuineIntel  Xeon|||ASUS  B450|"},
      {{"", "", "", ""}, "", "|||||"},
      {{"H\nX\n", "", "", ""}, "", "|||||"},  // one character counts as nothing
  };
  for (const AssembleCase& c : cases) {
    char buffer[256];
    EXPECT_EQ(oh::assemble_hardware_text(buffer, sizeof buffer, c.answers, c.mac), c.text.size());
    EXPECT_STREQ(buffer, c.text.c_str());
  }
}

TEST(HardwareText, NeverPassesTheBuffer) {
  const std::vector<std::string> answers(4, "H\n0123456789\n");
  // The whole text has 1 + 4 * 11 + 18 = 63 characters, so even size 63 is one short with the
  // terminator and each size forces a cut.
  for (size_t size : {1u, 2u, 3u, 5u, 12u, 13u, 30u, 60u, 63u}) {
    std::string buffer(size + 8, '#');
    const size_t length =
        oh::assemble_hardware_text(buffer.data(), size, answers, "AA:BB:CC:DD:EE:FF");
    EXPECT_LE(length, size - 1) << size;
    EXPECT_EQ(buffer[length], '\0') << size;
    EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << size;
    // Whatever is cut, what fits is the beginning of the whole text.
    const std::string full = "|0123456789|0123456789|0123456789|0123456789|AA:BB:CC:DD:EE:FF|";
    EXPECT_EQ(buffer.substr(0, length), full.substr(0, length)) << size;
  }
}

TEST(BoardSerial, RepeatedCharacterCountsAsMissing) {
  // Serials are cut to 99 characters before the check: 150 times a loses its b and is dropped,
  // while ab keeps 97 of its c. A single character counts as repeated.
  const std::pair<std::string, std::string> cases[] = {
      {"0000000000", ""},
      {"          ", ""},
      {"A", ""},
      {"", ""},
      {"1111112", "1111112"},
      {"190436767800123", "190436767800123"},
      {std::string(150, 'a') + "b", ""},  // cut first, then one character throughout
      {"ab" + std::string(150, 'c'), "ab" + std::string(97, 'c')},
  };
  for (const auto& [serial, kept] : cases) {
    EXPECT_EQ(oh::keep_board_serial(serial), kept) << serial;
  }
}

TEST(DeviceId, KnownValueWhenEveryFactIsMissing) {
  const oh::MachineFacts none;
  EXPECT_EQ(oh::machine_digest(none), "B3F02375F9404B7E65DDC8D9911B3387");
  EXPECT_EQ(oh::machine_info_text(none), ",,,");
  // The five bars, the three commas around the stand-in text, and the three commas.
  EXPECT_EQ(oh::device_id_from("88572C7603BD2BB7F2BD0128FC8D65D8", oh::machine_digest(none),
                               oh::machine_info_text(none)),
            "C197FAFD5B8AD412B5FB4A8D05FB03C2");
}

TEST(DeviceId, HostNameChangesTheIdButNotTheMachineDigest) {
  oh::MachineFacts a{"02FC00000001", "190436767800123", "host-a", "WD-123"};
  oh::MachineFacts b = a;
  b.host_name = "host-b";
  EXPECT_EQ(oh::machine_digest(a), "26B1538E096A7D82CDABC3877A4A8B4F");
  // The host name stays out of this digest and reaches the ID only through the list of facts.
  EXPECT_EQ(oh::machine_digest(a), oh::machine_digest(b));
  EXPECT_EQ(oh::machine_info_text(a), "02FC00000001,190436767800123,host-a,WD-123");
  const std::string hardware = "D0CDBB3B7C9CC4AEDF4B0B8FAE5BA8C0";
  EXPECT_NE(oh::device_id_from(hardware, oh::machine_digest(a), oh::machine_info_text(a)),
            oh::device_id_from(hardware, oh::machine_digest(b), oh::machine_info_text(b)));
}

TEST(DeviceId, ThisMachine) {
  const std::string first = oh::get_device_id();
  EXPECT_TRUE(upper_hex(first, 32)) << first;
  EXPECT_EQ(oh::get_device_id(), first);

  char text[40950];
  const size_t length = oh::collect_hardware_text(text, sizeof text, 1000);
  EXPECT_EQ(length, std::strlen(text));
  EXPECT_GE(std::count(text, text + length, '|'), 5);
  EXPECT_EQ(text[0], '|');
  EXPECT_EQ(text[length - 1], '|');
  EXPECT_TRUE(upper_hex(oh::get_hardware_digest(), 32));

  char mac[18];
  if (oh::get_permanent_mac(mac)) {
    EXPECT_TRUE(upper_hex(mac, 12, ':')) << mac;
  }
  char fact[255];
  // Zero means success; a failure must leave an empty string, not an unfilled buffer.
  if (oh::get_mac_text(fact, sizeof fact) == 0) {
    EXPECT_TRUE(upper_hex(fact, 12)) << fact;
  } else {
    EXPECT_STREQ(fact, "");
  }
  EXPECT_EQ(oh::get_host_name(fact, sizeof fact), 0);
  EXPECT_GT(std::strlen(fact), 0u);
  EXPECT_NE(oh::get_host_name(fact, 1), 0);  // does not fit: nothing
  // fact still held the host name from the call above, so a failing call has to clear it.
  EXPECT_STREQ(fact, "");

  std::string info;
  const std::string digest = oh::get_machine_info(info);
  EXPECT_TRUE(upper_hex(digest, 32));
  EXPECT_EQ(std::count(info.begin(), info.end(), ','), 3);
  // The ID is the digest of the hardware text's digest, the machine digest and the machine
  // information, made here without the helpers under test.
  EXPECT_EQ(oh::get_hardware_digest(), kx_test::Md5Upper(std::string_view(text, length)));
  // The text was collected earlier in this test, so this also needs the hardware text to be the
  // same at each collection.
  EXPECT_EQ(first,
            kx_test::Md5Upper(kx_test::Md5Upper(std::string_view(text, length)) + digest + info));
}

}  // namespace
