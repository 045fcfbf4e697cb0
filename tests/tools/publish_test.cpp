// publish: the update list it writes has the shape the engine reads, with the MD5s, SHA-256s and
// sizes of the release files, and the service serves everything the list names; the key pairs it
// makes and the lists it signs.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <tinyxml2.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/mapped_file.h"
#include "kx_common/delta/chunker.h"
#include "kx_common/delta/side_file.h"
#include "kx_common/delta/zstd_patch.h"
#include "kx_common/net/json_text.h"
#include "launcher_core/list_signature.h"
#include "support/md5.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_service.h"

namespace {

struct Entry {
  std::string name, md5, url, size, sha256;
  bool has_tp = false;
  std::string tp;
};

std::string text_of(const tinyxml2::XMLElement* entry, const char* name) {
  const tinyxml2::XMLElement* element = entry->FirstChildElement(name);
  return element != nullptr && element->GetText() != nullptr ? element->GetText() : "";
}

// Entries of a section as the engine reads them: every child element, any name.
std::map<std::string, Entry> section_entries(const tinyxml2::XMLElement* section) {
  std::map<std::string, Entry> entries;
  for (auto* item = section->FirstChildElement(); item; item = item->NextSiblingElement()) {
    Entry entry{text_of(item, "N"), text_of(item, "M"), text_of(item, "URL"), text_of(item, "L"),
                text_of(item, "SHA256")};
    entry.has_tp = item->FirstChildElement("TP") != nullptr;
    entry.tp = text_of(item, "TP");
    entries[entry.name] = entry;
  }
  return entries;
}

size_t append_body(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

std::string download(const std::string& url, const std::filesystem::path& ca) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  EXPECT_EQ(code, CURLE_OK) << url;
  return body;
}

// Name to content of every entry of a zip archive.
std::map<std::string, std::string> zip_contents(const std::string& bytes) {
  std::map<std::string, std::string> contents;
  zip_error_t error;
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (zip == nullptr) {
    ADD_FAILURE() << "not a zip archive";
    zip_source_free(source);
    return contents;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(zip, i, 0, &stat);
    std::string data(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
    zip_fclose(file);
    contents[stat.name] = data;
  }
  zip_discard(zip);
  return contents;
}

std::string windows_name(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What publish writes to its standard output and error with these arguments; its exit code goes
// to `status` when asked for.
std::string run_publish(const std::vector<std::string>& publish_args, int* status = nullptr) {
  std::vector<std::string> args = {std::string(KX_BIN_DIR) + "/publish"};
  args.insert(args.end(), publish_args.begin(), publish_args.end());
  std::string output;
  const int code = kx_test::RunCaptured(args, 30000, output);
  EXPECT_GE(code, 0) << "publish was killed or did not end in time\n" << output;
  if (status != nullptr) *status = code;
  return output;
}

// A private key of another type than Ed25519, in PEM.
void write_private_key(const std::filesystem::path& file, EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(file.c_str(), "wb"), BIO_free);
  ASSERT_TRUE(out && key);
  EXPECT_EQ(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  EVP_PKEY_free(key);
}

class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    files_ = {{"launcher.exe", "launcher v2"},
              {"TavrinAide.exe", "client v2"},
              {"Config/Config.ini", "[Product]\r\nvalue=1\r\n"},
              {"skin dir/标志.png", "png bytes"}};
    for (const auto& [name, bytes] : files_) work_.Write("release/" + name, bytes);
    work_.Write("release/empty.log", "");
    third_party_ = {{"plugin/helper.dll", "helper"}, {"readme.txt", "tp readme"}};
    for (const auto& [name, bytes] : third_party_) work_.Write("tp/" + name, bytes);
  }

  tinyxml2::XMLDocument list_;
  kx_test::UpdateService service_;
  kx_test::TempDir work_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> third_party_;
};

TEST_F(PublishTest, ListHasTheDocumentedShapeAndEveryEntryIsServed) {
  ASSERT_TRUE(service_.Publish({.files = work_.path() / "release",
                                .third_party = work_.path() / "tp",
                                .version = 1142,
                                .channel = "official",
                                .content = "notes"}));
  const std::string xml =
      download(service_.BaseUrl() + "releases/1142/list.xml", service_.CaCert());
  ASSERT_EQ(list_.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
  const tinyxml2::XMLElement* root = list_.RootElement();
  ASSERT_NE(root, nullptr);
  const tinyxml2::XMLElement* product = root->FirstChildElement("Product");
  const tinyxml2::XMLElement* zips = root->FirstChildElement("ZipFiles");
  ASSERT_TRUE(product != nullptr && zips != nullptr) << xml;
  ASSERT_NE(product->Attribute("basechannel"), nullptr);
  EXPECT_STREQ(product->Attribute("basechannel"), "official");
  EXPECT_STREQ(text_of(root, "Version").c_str(), "1142");

  // Single files: Windows names, uppercase MD5 of the content, the size, TP 1 only for
  // third-party files; the empty file is left to the packages (the engine drops size 0).
  struct Expected {
    std::string bytes;
    bool third_party;
  };
  std::map<std::string, Expected> expected;
  for (const auto& [name, bytes] : files_) expected[windows_name(name)] = {bytes, false};
  for (const auto& [name, bytes] : third_party_) expected[windows_name(name)] = {bytes, true};
  std::map<std::string, Entry> single = section_entries(product);
  ASSERT_EQ(single.size(), expected.size());
  for (const auto& [name, file] : expected) {
    ASSERT_EQ(single.count(name), 1u) << name;
    const Entry& entry = single[name];
    EXPECT_EQ(entry.md5, kx_test::Md5Upper(file.bytes)) << name;
    EXPECT_EQ(entry.sha256, kx_test::Sha256Hex(file.bytes)) << name;
    EXPECT_EQ(entry.size, std::to_string(file.bytes.size())) << name;
    EXPECT_EQ(entry.has_tp, file.third_party) << name;
    EXPECT_EQ(entry.tp, file.third_party ? "1" : "") << name;
    EXPECT_EQ(download(entry.url, service_.CaCert()), file.bytes) << entry.url;
  }

  // Packages: product.zip with every release file, third_party.zip (TP 1) with the others.
  std::map<std::string, Entry> packages = section_entries(zips);
  ASSERT_EQ(packages.size(), 2u);
  const Entry& product_zip = packages["product.zip"];
  const std::string product_bytes = download(product_zip.url, service_.CaCert());
  EXPECT_EQ(product_zip.size, std::to_string(product_bytes.size()));
  EXPECT_EQ(product_zip.md5, kx_test::Md5Upper(product_bytes));
  EXPECT_EQ(product_zip.sha256, kx_test::Sha256Hex(product_bytes));
  EXPECT_FALSE(product_zip.has_tp);
  std::map<std::string, std::string> in_product = files_;
  in_product["empty.log"] = "";
  EXPECT_EQ(zip_contents(product_bytes), in_product);

  const Entry& tp_zip = packages["third_party.zip"];
  EXPECT_EQ(tp_zip.tp, "1");
  EXPECT_EQ(zip_contents(download(tp_zip.url, service_.CaCert())), third_party_);

  // The channel now announces the release.
  Json::Value current;
  ASSERT_TRUE(kx_common::net::parse_json(
      read_file(service_.Root() / "channels" / "official" / "current.json"), current));
  EXPECT_EQ(current["version"].asInt(), 1142);
  EXPECT_EQ(current["isUpdate"].asInt(), 1);
  EXPECT_EQ(current["content"].asString(), "notes");
  EXPECT_EQ(current["metaXml"].asString(), service_.BaseUrl() + "releases/1142/list.xml");
}

// Without a third-party folder there is no third_party.zip; publishing a version again replaces
// it whole, so a file dropped from the release is no longer listed or served.
TEST_F(PublishTest, RepublishingReplacesTheRelease) {
  ASSERT_TRUE(service_.Publish({.files = work_.path() / "release", .version = 5}));
  std::filesystem::remove(work_.path() / "release" / "TavrinAide.exe");
  ASSERT_TRUE(service_.Publish({.files = work_.path() / "release", .version = 5, .is_update = 0}));

  const std::string xml = download(service_.BaseUrl() + "releases/5/list.xml", service_.CaCert());
  ASSERT_EQ(list_.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
  const std::map<std::string, Entry> single =
      section_entries(list_.RootElement()->FirstChildElement("Product"));
  EXPECT_EQ(single.count("TavrinAide.exe"), 0u);
  EXPECT_EQ(single.count("launcher.exe"), 1u);
  const std::map<std::string, Entry> packages =
      section_entries(list_.RootElement()->FirstChildElement("ZipFiles"));
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(packages.begin()->first, "product.zip");
  EXPECT_FALSE(std::filesystem::exists(service_.Root() / "releases/5/files/TavrinAide.exe"));
  EXPECT_FALSE(std::filesystem::exists(service_.Root() / "releases/5.publishing"));
  Json::Value current;
  ASSERT_TRUE(kx_common::net::parse_json(
      read_file(service_.Root() / "channels" / "official" / "current.json"), current));
  EXPECT_EQ(current["isUpdate"].asInt(), 0);
}

std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The path of a URL on its host.
std::string url_path(const std::string& url) {
  return url.substr(url.find('/', url.find("://") + 3));
}

// Releases after the first carry side files: a patch from each version of the file in the last
// three earlier releases (one per distinct version), which makes the new file from it, and a
// chunk map for files of 4 MiB and more. Unchanged files, and files whose patch would save
// nothing, have none.
TEST_F(PublishTest, LaterReleasesCarrySideFilesWithPatchesFromEarlierVersions) {
  namespace delta = kx_common::delta;
  const std::string big = random_bytes(4 << 20, 1);  // the smallest file with a chunk map
  const std::string library = random_bytes(100000, 2);
  std::map<int, std::string> big_at;
  std::map<int, std::string> library_at;
  for (int version = 1; version <= 5; ++version) {
    // The library is the same in releases 2 and 3.
    const int like = version == 3 ? 2 : version;
    std::string lib = library;
    lib.replace(1000 * like, 100, random_bytes(100, 10 + like));
    std::string pack = big;
    pack.insert(50000 * version, random_bytes(3000, 20 + version));
    library_at[version] = lib;
    big_at[version] = pack;
    work_.Write("rel/lib.dll", lib);
    // The large file comes with release 4: a patch of it takes seconds at the strongest level.
    if (version >= 4) work_.Write("rel/data/big.dat", pack);
    work_.Write("rel/same.txt", "unchanged");
    work_.Write("rel/tiny.txt", "v" + std::to_string(version));
    ASSERT_TRUE(service_.Publish({.files = work_.path() / "rel", .version = version}));
  }
  const std::string xml = download(service_.BaseUrl() + "releases/5/list.xml", service_.CaCert());
  ASSERT_EQ(list_.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
  std::map<std::string, const tinyxml2::XMLElement*> by_name;
  for (auto* item = list_.RootElement()->FirstChildElement("Product")->FirstChildElement(); item;
       item = item->NextSiblingElement()) {
    by_name[text_of(item, "N")] = item;
  }
  EXPECT_EQ(by_name["same.txt"]->FirstChildElement("D"), nullptr);
  EXPECT_EQ(by_name["tiny.txt"]->FirstChildElement("D"), nullptr);

  const struct {
    const char* name;
    const std::map<int, std::string>& versions;
    std::vector<int> patched_from;  // the releases whose versions have patches
    bool chunk_map;
  } cases[] = {{"lib.dll", library_at, {4, 3}, false}, {"data\\big.dat", big_at, {4}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tinyxml2::XMLElement* item = by_name[c.name];
    ASSERT_NE(item, nullptr);
    const tinyxml2::XMLElement* side_element = item->FirstChildElement("D");
    ASSERT_NE(side_element, nullptr);
    const std::string side_bytes = download(side_element->GetText(), service_.CaCert());
    EXPECT_EQ(std::to_string(side_bytes.size()), side_element->Attribute("s"));
    EXPECT_EQ(kx_test::Md5Upper(side_bytes), side_element->Attribute("m"));
    delta::SideFile side;
    ASSERT_TRUE(delta::read_side_file(side_bytes, side));
    const std::string& target = c.versions.at(5);
    EXPECT_EQ(side.target_md5, text_of(item, "M"));
    EXPECT_EQ(side.target_size, target.size());

    ASSERT_EQ(side.patches.size(), c.patched_from.size());
    for (size_t i = 0; i < side.patches.size(); ++i) {
      const delta::PatchRef& patch = side.patches[i];
      const std::string& source = c.versions.at(c.patched_from[i]);
      EXPECT_EQ(patch.source_md5, kx_test::Md5Upper(source));
      EXPECT_EQ(patch.source_size, source.size());
      const std::string patch_bytes =
          download(service_.BaseUrl() + patch.path.substr(1), service_.CaCert());
      EXPECT_EQ(patch_bytes.size(), patch.patch_size);
      EXPECT_EQ(kx_test::Sha256Hex(patch_bytes), patch.patch_sha256);
      EXPECT_LT(patch_bytes.size(), target.size() / 10);
      host::MappedFile old_file;
      host::MappedFile new_file;
      ASSERT_TRUE(old_file.OpenRead(work_.Write("old", source).wstring()));
      ASSERT_TRUE(new_file.Create((work_.path() / "made").wstring(), target.size()));
      EXPECT_TRUE(
          delta::apply_patch(old_file, work_.Write("patch", patch_bytes).wstring(), new_file));
      ASSERT_TRUE(new_file.Close());
      EXPECT_TRUE(work_.Read("made") == target);
    }

    ASSERT_EQ(side.has_chunk_map, c.chunk_map);
    if (!c.chunk_map) continue;
    EXPECT_EQ(side.chunk_map.path, url_path(text_of(item, "URL")));
    uint64_t offset = 0;
    for (const delta::Chunk& chunk : side.chunk_map.chunks) {
      EXPECT_EQ(chunk.hash,
                delta::chunk_hash(reinterpret_cast<const unsigned char*>(target.data() + offset),
                                  chunk.length));
      offset += chunk.length;
    }
    EXPECT_EQ(offset, target.size());
  }
}

TEST(PublishCommandLine, RefusesBadRequestsAndPublishesNothing) {
  kx_test::TempDir dir;
  dir.Write("release/a.txt", "a");
  const std::string root = (dir.path() / "root").string();
  const std::string release = (dir.path() / "release").string();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<std::string> good = {
      "--root", root,        "--release", release,      "--version",
      "2",      "--channel", "official",  "--base-url", "https://127.0.0.1:1/"};
  auto with = [&](size_t index, const std::string& value) {
    std::vector<std::string> args = good;
    args[index] = value;
    return args;
  };
  auto signed_with = [&](const std::filesystem::path& key) {
    std::vector<std::string> args = good;
    args.insert(args.end(), {"--sign-key", key.string()});
    return args;
  };
  write_private_key(dir.path() / "rsa.pem",
                    EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
  write_private_key(dir.path() / "x25519.pem", EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  run_publish({"keygen", (dir.path() / "keys").string()});
  const Case cases[] = {
      {{"--root", root}, "--release is required"},
      {with(3, (dir.path() / "missing").string()), "is not a folder"},
      {with(5, "0"), "--version takes a positive number"},
      {with(5, "v2"), "--version takes a positive number"},
      {with(7, "../up"), "--channel must be a plain name"},
      {with(9, "ftp://host/"), "--base-url must start with https://"},
      {with(8, "--bogus"), "unknown option --bogus"},
      // Launchers verify Ed25519 signatures only.
      {signed_with(dir.path() / "rsa.pem"), "holds a key of type RSA; update lists are signed"},
      {signed_with(dir.path() / "x25519.pem"), "holds a key of type X25519"},
      {signed_with(dir.path() / "keys/public_key.hex"), "holds no private key in PEM"},
      {signed_with(dir.path() / "missing.pem"), "cannot read"},
  };
  for (const Case& c : cases) {
    int status = 0;
    const std::string output = run_publish(c.args, &status);
    EXPECT_GT(status, 0) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "root" / "channels"));
  }
}

// A key pair as the build setting and --sign-key take it; the private key is its owner's alone,
// and no key is ever replaced.
TEST(PublishKeys, KeygenMakesAPairAndNeverReplacesOne) {
  kx_test::TempDir dir;
  const std::filesystem::path folder = dir.path() / "new" / "keys";
  const std::string output = run_publish({"keygen", folder.string()});
  const std::string public_hex = read_file(folder / "public_key.hex");
  ASSERT_EQ(public_hex.size(), 65u) << output;
  EXPECT_NE(output.find("-DKX_UPDATE_PUBLIC_KEYS=" + public_hex.substr(0, 64)), std::string::npos)
      << output;
  std::vector<launcher_core::UpdateKey> keys;
  EXPECT_TRUE(launcher_core::parse_update_keys(public_hex.substr(0, 64), keys));
  EXPECT_EQ(std::filesystem::status(folder / "private_key.pem").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string private_pem = read_file(folder / "private_key.pem");
  EXPECT_TRUE(private_pem.starts_with("-----BEGIN PRIVATE KEY-----")) << private_pem;

  EXPECT_NE(run_publish({"keygen", folder.string()}).find("a key is never replaced"),
            std::string::npos);
  EXPECT_EQ(read_file(folder / "private_key.pem"), private_pem);
  EXPECT_EQ(read_file(folder / "public_key.hex"), public_hex);
  std::filesystem::remove(folder / "public_key.hex");
  EXPECT_NE(run_publish({"keygen", folder.string()}).find("a key is never replaced"),
            std::string::npos);
  EXPECT_EQ(read_file(folder / "private_key.pem"), private_pem);
}

// The signed list is the list as served: it verifies with the public key of the pair, and a
// launcher without keys reads the same entries from it.
TEST_F(PublishTest, SignedListVerifiesWithThePublicKey) {
  const std::filesystem::path keys = work_.path() / "keys";
  run_publish({"keygen", keys.string()});
  ASSERT_TRUE(service_.Publish({.files = work_.path() / "release",
                                .version = 1142,
                                .channel = "official",
                                .sign_key = keys / "private_key.pem"}));
  const std::string xml =
      download(service_.BaseUrl() + "releases/1142/list.xml", service_.CaCert());
  EXPECT_EQ(xml, read_file(service_.Root() / "releases" / "1142" / "list.xml"));
  std::vector<launcher_core::UpdateKey> public_keys;
  ASSERT_TRUE(launcher_core::parse_update_keys(read_file(keys / "public_key.hex").substr(0, 64),
                                               public_keys));
  for (int running : {1141, 1142, 1143}) {
    const launcher_core::ListCheck check = launcher_core::check_list(xml, public_keys, running);
    EXPECT_EQ(check.trust, running <= 1142 ? launcher_core::ListTrust::kVerified
                                           : launcher_core::ListTrust::kOlderRelease)
        << launcher_core::describe(check, running);
    EXPECT_EQ(check.release_version, 1142);
  }
  ASSERT_EQ(list_.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
  EXPECT_EQ(section_entries(list_.RootElement()->FirstChildElement("Product")).size(),
            files_.size());
}

}  // namespace
