// Signed update lists: the signature block and the release version as the launcher reads them,
// the keys it is built with, and the entries' SHA-256 that a verified list must carry. Lists are
// signed here with key pairs made by publish's own code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_core/list_signature.h"
#include "launcher_core/test_engine.h"
#include "signing.h"
#include "support/temp_dir.h"

namespace kx_test {
namespace {

using launcher_core::ListTrust;

// The release is 1142, one above the 1141 that the tests pass as the running release, so the
// unchanged list counts as newer. The text ends with a newline and Sign puts its block directly
// after it, which is why sizeof kList - 1 (without the terminating zero) is the offset where a
// block starts.
constexpr char kList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UpdateList>\n<Version>1142</Version>\n"
    "<Product basechannel=\"TavrinOwe\"><File><N>data\\readme.txt</N>"
    "<M>0CC175B9C0F1B6A831C399E269772661</M><URL>https://x.invalid/readme.txt</URL><L>1</L>"
    "<SHA256>ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb</SHA256>"
    "</File></Product>\n</UpdateList>\n";

// A key pair made as `publish keygen` makes it.
struct KeyPair {
  // make_key_pair leaves the private key in dir and the public key in public_hex, and Load then
  // reads the private key back from that folder, so the order matters. A constructor cannot use
  // the ASSERT macros, which return from the function, so a failure here is reported and the test
  // goes on.
  KeyPair() {
    std::string error;
    EXPECT_TRUE(publish::make_key_pair(dir.path(), public_hex, error)) << error;
    EXPECT_TRUE(signer.Load(dir.path() / publish::kPrivateKeyFile, error)) << error;
  }
  std::string Sign(const std::string& list) const { return signer.Sign(list); }

  TempDir dir;
  std::string public_hex;
  publish::ListSigner signer;
};

// Fails the test when the text does not parse, but still returns what was filled in, because
// ASSERT cannot be used in a function that returns a value.
std::vector<launcher_core::UpdateKey> Keys(const std::string& text) {
  std::vector<launcher_core::UpdateKey> keys;
  EXPECT_TRUE(launcher_core::parse_update_keys(text, keys)) << text;
  return keys;
}

// Changes the first occurrence only. A pattern that is not found fails the test and gives the text
// back unchanged, since replace at npos would throw and a silent miss would leave a case testing
// the wrong input.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Each test gets a new fixture and so three fresh key pairs. Which of them are accepted depends on
// the keys a test passes on, not on the names here.
class ListSignatureTest : public ::testing::Test {
 protected:
  KeyPair first_;
  KeyPair second_;
  KeyPair other_;
};

// Where an edit is made decides what a case tests. List text changed after Sign no longer matches
// the signature, while text changed before Sign carries a valid one, so the refusal must come from
// a later check such as the release version.
TEST_F(ListSignatureTest, WhatIsVerifiedAndWhyTheRestIsRefused) {
  const std::string signed_list = first_.Sign(kList);
  const std::string block = signed_list.substr(sizeof kList - 1);
  const std::string bom = "\xEF\xBB\xBF";
  // The tag, the algorithm and their spaces take 30 characters and the end of the block takes 4,
  // so the substr keeps just the hexadecimal part. The tag and algorithm are written out again to
  // keep their case.
  const std::string upper_block =
      std::string(kList) + "<!--KX-LIST-SIGNATURE ed25519 " +
      kx_common::other_helper::to_upper(block.substr(30, block.size() - 30 - 4).c_str()) + "-->";
  const struct {
    const char* what;
    std::string text;
    ListTrust trust;
  } cases[] = {
      {"as published", signed_list, ListTrust::kVerified},
      {"white space after the block", signed_list + " \r\n\t\r\n", ListTrust::kVerified},
      {"hexadecimal in upper case", upper_block, ListTrust::kVerified},
      {"signed with a byte order mark", first_.Sign(bom + kList), ListTrust::kVerified},
      {"byte order mark put in front", bom + signed_list, ListTrust::kBadSignature},
      {"one byte of a URL", Replaced(signed_list, "x.invalid", "y.invalid"),
       ListTrust::kBadSignature},
      {"an entry added",
       Replaced(signed_list, "</Product>", "<File><N>evil.exe</N></File></Product>"),
       ListTrust::kBadSignature},
      {"white space inside the signed bytes",
       Replaced(signed_list, "\n<UpdateList>", "<UpdateList>"), ListTrust::kBadSignature},
      {"the block of another list",
       std::string(kList) + first_.Sign(Replaced(kList, "1142", "1143")).substr(sizeof kList - 1),
       ListTrust::kBadSignature},
      {"another key", other_.Sign(kList), ListTrust::kUnknownKey},
      {"not signed", kList, ListTrust::kUnsigned},
      {"nothing", "", ListTrust::kUnsigned},
      {"a comment after the block", signed_list + "<!-- more -->", ListTrust::kMalformedSignature},
      {"text after the block", signed_list + "x", ListTrust::kMalformedSignature},
      {"another algorithm", Replaced(signed_list, "ed25519", "ed448"),
       ListTrust::kMalformedSignature},
      {"a short signature", signed_list.substr(0, signed_list.size() - 6) + "-->",
       ListTrust::kMalformedSignature},
      {"a digit that is none", signed_list.substr(0, signed_list.size() - 5) + "g-->",
       ListTrust::kMalformedSignature},
      {"two blocks", signed_list + block, ListTrust::kTwoSignatures},
      {"a signed list signed again", first_.Sign(signed_list), ListTrust::kTwoSignatures},
      {"no release version", first_.Sign(Replaced(kList, "<Version>1142</Version>", "")),
       ListTrust::kNoVersion},
      {"a release version that is no number",
       first_.Sign(Replaced(kList, "<Version>1142</Version>", "<Version>1142a</Version>")),
       ListTrust::kNoVersion},
      {"an older release",
       first_.Sign(Replaced(kList, "<Version>1142</Version>", "<Version>1140</Version>")),
       ListTrust::kOlderRelease},
      {"the running release",
       first_.Sign(Replaced(kList, "<Version>1142</Version>", "<Version> 1141 </Version>")),
       ListTrust::kVerified},
      {"the second key", second_.Sign(kList), ListTrust::kVerified},
  };
  // Both accepted keys go in as one comma-separated text; other_ is left out, which makes its list
  // the unknown key case.
  const auto keys = Keys(first_.public_hex + "," + second_.public_hex);
  for (const auto& c : cases) {
    // With 1141 as the running release, 1142 and 1141 pass and 1140 is older.
    const launcher_core::ListCheck check = launcher_core::check_list(c.text, keys, 1141);
    EXPECT_EQ(check.trust, c.trust) << c.what << ": " << launcher_core::describe(check, 1141);
    // The tag is 21 characters long and must begin exactly at signed_size. For the plain list that
    // is sizeof kList - 1; for the list signed with a byte order mark it is 3 more.
    if (check.trust == ListTrust::kVerified) {
      // What is read afterwards is exactly the list as it was signed.
      EXPECT_EQ(c.text.substr(check.signed_size, 21), "<!--KX-LIST-SIGNATURE") << c.what;
    }
  }
}

TEST_F(ListSignatureTest, ReasonsNameTheKeyAndTheReleases) {
  const auto keys = Keys(first_.public_hex);
  // The running release goes to both calls: check_list compares with it and describe puts it in
  // the message.
  const auto reason = [&](const std::string& text) {
    return launcher_core::describe(launcher_core::check_list(text, keys, 1141), 1141);
  };
  // A key's id is the first 16 hexadecimal digits of its public key.
  const std::string other_id = other_.public_hex.substr(0, 16);
  EXPECT_EQ(reason(second_.Sign(kList)), "it is signed by key " + second_.public_hex.substr(0, 16) +
                                             ", which this launcher does not carry");
  EXPECT_EQ(reason(Replaced(first_.Sign(kList), "x.invalid", "y.invalid")),
            "its signature does not verify with key " + first_.public_hex.substr(0, 16));
  // The release is changed before signing, so the signature holds and the age is the reason given.
  EXPECT_EQ(reason(first_.Sign(Replaced(kList, "1142", "1002"))),
            "release 1002 is older than this launcher's 1141");
  EXPECT_EQ(reason(first_.Sign(kList)),
            "release 1142 signed by key " + first_.public_hex.substr(0, 16));
  EXPECT_NE(other_id, first_.public_hex.substr(0, 16));
}

TEST(UpdateKeysTest, OneOrTwoKeysOfSixtyFourDigits) {
  // Both are 64 digits long; b mixes upper and lower case to show below that ids and keys come
  // back in lower case.
  const std::string a(64, 'a');
  const std::string b = "0123456789ABCDEF" + std::string(48, 'f');
  const struct {
    std::string text;
    bool valid;
    size_t count;
  } cases[] = {
      {"", true, 0},           {a, true, 1},
      {a + "," + b, true, 2},  {a + "," + a + "," + b, false, 0},
      {a + ",", false, 0},     {"," + a, false, 0},
      {a.substr(1), false, 0}, {a + "0", false, 0},
      {" " + a, false, 0},     {a.substr(1) + "g", false, 0},
  };
  for (const auto& c : cases) {
    // Starts with one element, so a count of 0 shows that parse_update_keys empties the vector,
    // also when it refuses the text.
    std::vector<launcher_core::UpdateKey> keys(1);
    EXPECT_EQ(launcher_core::parse_update_keys(c.text, keys), c.valid) << c.text;
    EXPECT_EQ(keys.size(), c.count) << c.text;
  }
  std::vector<launcher_core::UpdateKey> keys;
  // Must stop the test on failure, because keys[1] is read next.
  ASSERT_TRUE(launcher_core::parse_update_keys(a + "," + b, keys));
  EXPECT_EQ(keys[1].id, "0123456789abcdef");
  EXPECT_EQ(launcher_core::update_key_hex(keys[1].key),
            kx_common::other_helper::to_lower(b.c_str()));
}

// An engine built with keys reads only what they sign, and every entry of it with its SHA-256.
TEST_F(ListSignatureTest, EngineReadsTheSignedBytesAndTheirDigests) {
  TempDir install;
  Json::Value settings = TestEngine::DefaultSettings();
  // The key has to be in the settings before the engine is constructed from them.
  settings["update_public_keys"] = first_.public_hex;
  TestEngine engine(install, settings);

  std::string text = first_.Sign(kList);
  // AcceptList works on the string in place: on success the signature block is cut off, and
  // FormatUpdateList is then given the signed bytes alone.
  ASSERT_TRUE(engine.AcceptList(text));
  EXPECT_EQ(text, kList);
  EXPECT_EQ(engine.FormatUpdateList(text), LauncherCoreWrapper::kUpdateFiles);
  ASSERT_EQ(engine.FileList().size(), 1u);
  EXPECT_EQ(engine.FileList().front().sha256,
            L"ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");

  // A digest of 63 digits is one short, and 64 times x has the right length but is not
  // hexadecimal.
  for (const std::string& digest : {std::string(), std::string(63, 'a'), std::string(64, 'x')}) {
    engine.ResetUpdate();
    // The digest is replaced before signing, so AcceptList passes and it is FormatUpdateList that
    // refuses the list, leaving no entries behind.
    text = first_.Sign(Replaced(
        kList, "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb", digest));
    ASSERT_TRUE(engine.AcceptList(text));
    EXPECT_EQ(engine.FormatUpdateList(text), LauncherCoreWrapper::kListDownloadFailed) << digest;
    EXPECT_TRUE(engine.FileList().empty());
  }

  // Neither an unsigned list nor one signed by a key outside the settings gets past AcceptList.
  text = kList;
  EXPECT_FALSE(engine.AcceptList(text));
  text = second_.Sign(kList);
  EXPECT_FALSE(engine.AcceptList(text));
}

// Without keys the list is read as before: signature block and digests are not looked at.
TEST_F(ListSignatureTest, EngineWithoutKeysReadsEveryListAsBefore) {
  TempDir install;
  TestEngine engine(install);
  // Each text is a copy because AcceptList takes a string it may change. The third one, with a
  // comment after its block, would be malformed for an engine with keys.
  for (std::string text :
       {std::string(kList), second_.Sign(kList), first_.Sign(kList) + "<!-- more -->",
        Replaced(kList, "<SHA256>ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb",
                 "<SHA256>")}) {
    engine.ResetUpdate();
    ASSERT_TRUE(engine.AcceptList(text));
    EXPECT_EQ(engine.FormatUpdateList(text), LauncherCoreWrapper::kUpdateFiles);
    ASSERT_EQ(engine.FileList().size(), 1u);
    // The digest stays empty even for the lists that carry a good one.
    EXPECT_EQ(engine.FileList().front().sha256, L"");
  }
}

}  // namespace
}  // namespace kx_test
