// Delta updates through the engine against the update service over HTTPS: a patch from the
// installed version, the chunks a damaged or unpatched copy lacks, and every way a side file, a
// patch or a range can fail, each of which must still end with the listed file installed (by a
// whole download after all) and never with a wrong one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kx_common/delta/side_file.h"
#include "kx_common/other/other.h"
#include "launcher_core/probe_install.h"
#include "launcher_core/test_engine.h"
#include "signing.h"
#include "support/md5.h"

namespace kx_test {
namespace {

namespace fs = std::filesystem;
namespace delta = kx_common::delta;

constexpr char kChannel[] = "TavrinOwe";
constexpr char kPackFile[] = "/releases/1143/files/data/pack.bin";
constexpr char kPackSide[] = "releases/1143/delta/files/data/pack.bin.kxd";

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A pack of records of which a version replaces some, inserts one and removes one.
std::string NextPack(std::string pack, unsigned seed) {
  for (size_t at = 200000; at + 30000 < pack.size(); at += 1500000) {
    pack.replace(at, 30000, RandomBytes(30000, seed++));
  }
  pack.insert(900000, RandomBytes(20000, seed++));
  pack.erase(3000000, 25000);
  return pack;
}

struct Versions {
  std::string pack0 = RandomBytes(5 << 20, 1);  // never published: no patch starts from it
  std::string pack1 = NextPack(pack0, 100);
  std::string pack2 = NextPack(pack1, 200);
  std::string dll1 = RandomBytes(300000, 2);
  std::string dll2 = dll1.substr(0, 100000) + RandomBytes(5000, 3) + dll1.substr(104000);
};

class DeltaUpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<UpdateService>();
    ASSERT_TRUE(service_->Running());
    v_ = std::make_unique<Versions>();
    for (int version : {1142, 1143}) {
      const bool first = version == 1142;
      TempDir release;
      release.Write("data/pack.bin", first ? v_->pack1 : v_->pack2);
      release.Write("bin/app.dll", first ? v_->dll1 : v_->dll2);
      release.Write("readme.txt", first ? "readme 1" : "readme 2");
      ASSERT_TRUE(
          service_->Publish({.files = release.path(), .version = version, .channel = kChannel}));
    }
    list_ = Served("releases/1143/list.xml");
    pack_side_ = Served(kPackSide);
    ASSERT_FALSE(pack_side_.empty());
  }
  static void TearDownTestSuite() {
    service_.reset();
    v_.reset();
  }
  void SetUp() override { RestoreServer(); }

  static std::string Served(const std::string& relative) {
    std::ifstream in(service_->Root() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Serve(const std::string& relative, const std::string& bytes) {
    fs::create_directories((service_->Root() / relative).parent_path());
    std::ofstream(service_->Root() / relative, std::ios::binary | std::ios::trunc) << bytes;
  }
  static void RestoreServer() {
    service_->ClearFaults();
    service_->ClearRequests();
    Serve("releases/1143/list.xml", list_);
    Serve(kPackSide, pack_side_);
  }
  // Serves another side file for the pack, listed with its own size and MD5.
  static void ServePackSide(const std::string& bytes) {
    Serve(kPackSide, bytes);
    const std::regex element(R"(<D s="\d+" m="[0-9A-F]+">([^<]*pack\.bin\.kxd)</D>)");
    Serve("releases/1143/list.xml",
          std::regex_replace(list_, element,
                             "<D s=\"" + std::to_string(bytes.size()) + "\" m=\"" +
                                 Md5Upper(bytes) + "\">$1</D>"));
  }
  static delta::SideFile PackSide() {
    delta::SideFile side;
    EXPECT_TRUE(delta::read_side_file(pack_side_, side));
    return side;
  }

  static std::unique_ptr<UpdateService> service_;
  static std::unique_ptr<Versions> v_;
  static std::string list_;
  static std::string pack_side_;
};

std::unique_ptr<UpdateService> DeltaUpdateTest::service_;
std::unique_ptr<Versions> DeltaUpdateTest::v_;
std::string DeltaUpdateTest::list_;
std::string DeltaUpdateTest::pack_side_;

enum class Via { kPatch, kChunks, kWhole };

TEST_F(DeltaUpdateTest, EveryPathEndsWithTheListedFile) {
  const auto fault = [](const std::string& path, const char* json) {
    return [path, json] {
      Json::Value fault;
      Json::Reader().parse(json, fault);
      fault["path"] = path;
      service_->SetFault(fault);
    };
  };
  const struct {
    const char* what;
    std::string installed_pack;
    std::function<void()> server;
    Via via;         // how the pack arrives in the end
    bool fell_back;  // after a delta that failed or could not be used
  } cases[] = {
      {"a patch from the previous version", v_->pack1, [] {}, Via::kPatch, false},
      {"chunks for a version with no patch", v_->pack0, [] {}, Via::kChunks, false},
      {"chunks for a damaged copy",
       v_->pack1.substr(0, 2000000) + std::string(50000, 'x') + v_->pack1.substr(2050000), [] {},
       Via::kChunks, false},
      {"no installed file to start from", "", [] {}, Via::kWhole, false},
      {"a missing side file", v_->pack1, fault("/" + std::string(kPackSide), R"({"status": 404})"),
       Via::kWhole, true},
      {"a truncated side file", v_->pack1,
       [] { ServePackSide(pack_side_.substr(0, pack_side_.size() - 12)); }, Via::kWhole, true},
      {"the side file of another file", v_->pack1,
       [] { ServePackSide(Served("releases/1143/delta/files/bin/app.dll.kxd")); }, Via::kWhole,
       true},
      {"a side file with a wrong digest", v_->pack1,
       [] {
         std::string bytes = pack_side_;
         bytes.back() ^= 1;
         Serve(kPackSide, bytes);
       },
       Via::kWhole, true},
      {"a missing patch", v_->pack1, fault("/releases/1143/delta/patches/*", R"({"status": 404})"),
       Via::kWhole, true},
      {"a patch that does not apply", v_->pack1,
       [] {
         // The side file names it with its own digest: only applying it can tell.
         const std::string garbage = RandomBytes(1000, 9);
         Serve("releases/1143/decoy.zst", garbage);
         delta::SideFile side = PackSide();
         side.patches[0] = {side.patches[0].source_md5, side.patches[0].source_size, garbage.size(),
                            Sha256Hex(garbage), "/releases/1143/decoy.zst"};
         ServePackSide(delta::write_side_file(side));
       },
       Via::kWhole, true},
      {"a server that ignores Range", v_->pack0, fault(kPackFile, R"({"ignore_range": true})"),
       Via::kWhole, true},
      {"a chunk that is not the map's", v_->pack0,
       [] {
         // The map names a file of the same size with other bytes.
         Serve("releases/1143/decoy.bin", std::string(v_->pack2.size(), 'd'));
         delta::SideFile side = PackSide();
         side.chunk_map.path = "/releases/1143/decoy.bin";
         ServePackSide(delta::write_side_file(side));
       },
       Via::kWhole, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreServer();
    c.server();
    ProbeInstall probe(*service_);
    if (!c.installed_pack.empty()) probe.Write("data/pack.bin", c.installed_pack);
    probe.Write("bin/app.dll", v_->dll1);
    probe.Write("readme.txt", "readme 1");
    const Json::Value state =
        probe.Run({"update", service_->BaseUrl() + "releases/1143/list.xml"})["state"];
    ASSERT_EQ(state["end_code"].asInt(), 1003) << state;
    EXPECT_TRUE(probe.Read("data/pack.bin") == v_->pack2);
    EXPECT_TRUE(probe.Read("bin/app.dll") == v_->dll2);
    EXPECT_EQ(probe.Read("readme.txt"), "readme 2");
    // Progress ends at its total: the plan and whatever fell back are counted alike.
    EXPECT_EQ(state["done_bytes"].asInt64(), state["total_bytes"].asInt64());

    std::vector<Json::Value> ranged;
    std::vector<Json::Value> whole;
    for (const Json::Value& r : service_->RequestsTo(kPackFile)) {
      if (r["method"].asString() != "GET") continue;
      (r["headers"].isMember("Range") ? ranged : whole).push_back(r);
    }
    const size_t patch_gets = [] {
      size_t gets = 0;
      for (const Json::Value& r : service_->Requests()) {
        gets += r["path"].asString().starts_with("/releases/1143/delta/patches/");
      }
      return gets;
    }();
    EXPECT_EQ(whole.size(), c.via == Via::kWhole ? 1u : 0u);
    // Nothing is fetched to start from nothing.
    if (c.installed_pack.empty()) {
      EXPECT_TRUE(service_->RequestsTo("/" + std::string(kPackSide)).empty());
    }
    if (c.via == Via::kPatch) {
      EXPECT_GE(patch_gets, 1u);
    }
    if (c.via == Via::kChunks) {
      EXPECT_GE(ranged.size(), 1u);
      EXPECT_LT(state["total_bytes"].asInt64(), static_cast<int64_t>(v_->pack2.size() / 2));
    }
    // A delta that could not be used is logged once for the file, whatever went wrong.
    const std::string log = probe.Log();
    std::istringstream lines_of(log);
    size_t lines = 0;
    for (std::string line; std::getline(lines_of, line);) {
      lines += line.find("delta update of data") != std::string::npos &&
               line.find("fetching the whole file") != std::string::npos;
    }
    EXPECT_EQ(lines, c.fell_back ? 1u : 0u) << log;
  }
}

// The disk must hold the file a patch makes, not only the patch: a made file larger than the free
// space fails the update before the patch is fetched.
TEST_F(DeltaUpdateTest, RoomIsCountedForTheMadeFileNotThePatch) {
  constexpr uint64_t kTiB = uint64_t{1} << 40;  // the largest size a list entry may have
  ProbeInstall probe(*service_);
  probe.Write("data/pack.bin", v_->pack1);
  ASSERT_LT(fs::space(probe.Path("")).available, kTiB);
  delta::SideFile side;
  side.target_md5 = std::string(32, 'A');
  side.target_size = kTiB;
  side.patches.push_back(
      {Md5Upper(v_->pack1), v_->pack1.size(), 1000, std::string(64, '0'), "/huge/pack.zst"});
  const std::string bytes = delta::write_side_file(side);
  Serve("huge/pack.kxd", bytes);
  // The product is installed: its package leaves the list, the single file stays.
  Serve("huge/list.xml",
        "<U><ZipFiles><F><N>product.zip</N><M>AB</M><URL>" + service_->BaseUrl() +
            "huge/product.zip</URL><L>5</L></F></ZipFiles><Product basechannel=\"" +
            std::string(kChannel) + "\"><F><N>data\\pack.bin</N><M>" + side.target_md5 +
            "</M><URL>" + service_->BaseUrl() + "huge/pack.bin</URL><L>" + std::to_string(kTiB) +
            "</L><D s=\"" + std::to_string(bytes.size()) + "\" m=\"" + Md5Upper(bytes) + "\">" +
            service_->BaseUrl() + "huge/pack.kxd</D></F></Product></U>");
  const Json::Value state = probe.Run({"update", service_->BaseUrl() + "huge/list.xml"})["state"];
  EXPECT_EQ(state["end_code"].asInt(), 1001) << state;
  EXPECT_EQ(state["error_desc"].asString(), "scene[1001]code[112]desc[]");
  EXPECT_NE(probe.Log().find("a patch of 1000 bytes"), std::string::npos) << probe.Log();
  EXPECT_FALSE(service_->RequestsTo("/huge/pack.kxd").empty());
  EXPECT_TRUE(service_->RequestsTo("/huge/pack.zst").empty());
  EXPECT_TRUE(service_->RequestsTo("/huge/pack.bin").empty());
  EXPECT_TRUE(probe.Read("data/pack.bin") == v_->pack1);
}

// A signed list binds its side files as it binds the rest: a <D> changed after signing makes the
// list untrusted, and a file made from side files is installed only with the SHA-256 the signed
// list gives it; else the whole file must have it, and without it nothing is installed.
TEST_F(DeltaUpdateTest, SignedListBindsSideFilesAndWhatTheyMake) {
  TempDir keys;
  std::string public_hex;
  std::string error;
  ASSERT_TRUE(publish::make_key_pair(keys.path(), public_hex, error)) << error;
  publish::ListSigner signer;
  ASSERT_TRUE(signer.Load(keys.path() / publish::kPrivateKeyFile, error)) << error;
  UpdateService service;
  ASSERT_TRUE(service.Running());
  for (int version : {1142, 1143}) {
    TempDir release;
    release.Write("data/pack.bin", version == 1142 ? v_->pack1 : v_->pack2);
    ASSERT_TRUE(service.Publish({.files = release.path(),
                                 .version = version,
                                 .channel = kChannel,
                                 .sign_key = keys.path() / publish::kPrivateKeyFile}));
  }
  const fs::path list_file = service.Root() / "releases/1143/list.xml";
  const std::string signed_list = [&] {
    std::ifstream in(list_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  const std::string list = signed_list.substr(0, signed_list.find("<!--KX-LIST-SIGNATURE"));
  const std::string pack_sha256 = Sha256Hex(v_->pack2);
  ASSERT_NE(list.find(pack_sha256), std::string::npos) << list;
  Json::Value keyed;
  keyed["update_public_keys"] = public_hex;

  // One digit of the side file's MD5 changed after signing.
  const size_t digit = signed_list.find("m=\"", signed_list.find("<D ")) + 3;
  ASSERT_LT(digit, list.size());
  std::string changed = signed_list;
  changed[digit] = changed[digit] == '0' ? '1' : '0';
  {
    TempDir install;
    Json::Value settings = TestEngine::DefaultSettings();
    settings["update_public_keys"] = public_hex;
    TestEngine engine(install, settings);
    std::string text = signed_list;
    EXPECT_TRUE(engine.AcceptList(text));
    text = changed;
    EXPECT_FALSE(engine.AcceptList(text));
  }

  const struct {
    const char* what;
    std::string served;
    int end_code;
    const std::string& pack_after;
    const char* logged;
  } cases[] = {
      {"as published: the patch", signed_list, 1003, v_->pack2, "delta update of data"},
      {"a signed SHA-256 that the made file misses",
       signer.Sign(std::string(list).replace(list.find(pack_sha256), pack_sha256.size(),
                                             Sha256Hex(v_->pack1))),
       1001, v_->pack1, "the result's SHA-256 differs from the list's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(list_file, std::ios::binary | std::ios::trunc) << c.served;
    service.ClearRequests();
    ProbeInstall probe(service);
    probe.Write("data/pack.bin", v_->pack1);
    const Json::Value state =
        probe.Run({"update", service.BaseUrl() + "releases/1143/list.xml",
                   Json::writeString(Json::StreamWriterBuilder(), keyed)})["state"];
    EXPECT_EQ(state["end_code"].asInt(), c.end_code) << state;
    EXPECT_TRUE(probe.Read("data/pack.bin") == c.pack_after);
    EXPECT_NE(probe.Log().find(c.logged), std::string::npos) << probe.Log();
    size_t patch_gets = 0;
    for (const Json::Value& r : service.Requests()) {
      patch_gets += r["path"].asString().starts_with("/releases/1143/delta/patches/");
    }
    EXPECT_EQ(patch_gets, 1u);
  }
}

// The list's <D> is read when it says all it must; any other is passed over and the entry, which
// launchers without side files read too, stays.
TEST(DeltaListTest, SideFileElementIsReadOrPassedOver) {
  const std::string md5(32, 'a');
  const std::string max = std::to_string(delta::kMaxSideFileBytes);
  const struct {
    std::string element;
    bool read;
  } cases[] = {
      {"<D s=\"120\" m=\"" + md5 + "\"> https://h/a.kxd </D>", true},
      {"<D s=\"" + max + "\" m=\"" + md5 + "\">https://h/a.kxd</D>", true},
      {"<D s=\"0\" m=\"" + md5 + "\">https://h/a.kxd</D>", false},
      {"<D s=\"" + std::to_string(delta::kMaxSideFileBytes + 1) + "\" m=\"" + md5 +
           "\">https://h/a.kxd</D>",
       false},
      {"<D s=\"12x\" m=\"" + md5 + "\">https://h/a.kxd</D>", false},
      {"<D m=\"" + md5 + "\">https://h/a.kxd</D>", false},
      {"<D s=\"120\" m=\"" + md5.substr(1) + "\">https://h/a.kxd</D>", false},
      {"<D s=\"120\" m=\"" + std::string(32, 'g') + "\">https://h/a.kxd</D>", false},
      {"<D s=\"120\" m=\"" + md5 + "\"></D>", false},
  };
  for (const auto& c : cases) {
    TempDir install;
    TestEngine engine(install);
    ASSERT_EQ(engine.FormatUpdateList("<U><Product><F><N>a.dat</N><M>" + md5 +
                                          "</M><URL>https://h/a.dat</URL><L>500</L>" + c.element +
                                          "</F></Product></U>",
                                      "Product"),
              0);
    ASSERT_EQ(engine.FileList().size(), 1u) << c.element;
    const UpdateItem& item = engine.FileList().front();
    EXPECT_EQ(item.delta_url, c.read ? "https://h/a.kxd" : "") << c.element;
    EXPECT_EQ(item.delta_size, c.read ? std::stoll(c.element.substr(6)) : 0) << c.element;
    EXPECT_EQ(item.delta_md5, c.read ? std::wstring(32, L'a') : L"") << c.element;
  }
}

// A side file names what else is fetched from its host: it is read only from the host of its file
// or of the list, as libcurl would reach them.
TEST(DeltaListTest, SideFileComesFromTheHostOfItsFileOrOfTheList) {
  const struct {
    const char* url;
    bool read;
  } cases[] = {
      {"https://files.example/a.kxd", true},
      {"https://FILES.example:443/d/a.kxd", true},
      {"https://lists.example/a.kxd", true},
      {"https://other.example/a.kxd", false},
      {"https://files.example:8443/a.kxd", false},
      {"https://files.example@other.example/a.kxd", false},
      {"https://other.example#@files.example/a.kxd", false},
      {"http://files.example/a.kxd", false},
      {"files.example/a.kxd", false},
      {"https://files.example/a\tb.kxd", false},
  };
  const std::string md5(32, 'a');
  for (const auto& c : cases) {
    TempDir install;
    TestEngine engine(install);
    engine.SetXmlUrl("https://lists.example/list.xml");
    ASSERT_EQ(engine.FormatUpdateList("<U><Product><F><N>a.dat</N><M>" + md5 +
                                          "</M><URL>https://files.example/a.dat</URL><L>500</L>"
                                          "<D s=\"120\" m=\"" +
                                          md5 + "\">" + c.url + "</D></F></Product></U>",
                                      "Product"),
              0);
    ASSERT_EQ(engine.FileList().size(), 1u) << c.url;
    EXPECT_EQ(engine.FileList().front().delta_url, c.read ? c.url : "") << c.url;
  }
}

// The installed file's MD5 is kept from the comparison: a patch is then chosen without reading
// the file again.
TEST(DeltaListTest, ComparisonKeepsTheInstalledFilesMd5) {
  TempDir install;
  install.Write("a.dat", "installed");
  TestEngine engine(install);
  ASSERT_EQ(engine.FormatUpdateList("<U><Product><F><N>a.dat</N><M>" + Md5Upper("new") +
                                        "</M><URL>https://h/a.dat</URL><L>3</L></F>"
                                        "<F><N>b.dat</N><M>" +
                                        Md5Upper("b") +
                                        "</M><URL>https://h/b.dat</URL><L>1</L></F></Product></U>",
                                    "Product"),
            0);
  ASSERT_EQ(engine.CompareFileMd5(), 3);
  ASSERT_EQ(engine.FileList().size(), 2u);
  EXPECT_EQ(kx_common::other_helper::wide_to_utf8(engine.FileList().front().installed_md5),
            Md5Upper("installed"));
  EXPECT_EQ(engine.FileList().back().installed_md5, L"");  // not installed
}

}  // namespace
}  // namespace kx_test
