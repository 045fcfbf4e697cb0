// publish: makes a release of update_service's folder from the files of an installation.
//   publish --root DIR --release DIR --version N --channel NAME --base-url URL
//           [--third-party DIR] [--is-update 0|1] [--content TEXT | --content-file FILE]
//           [--sign-key FILE]
// Writes DIR/releases/N/ (list.xml, files/, third_party/, product.zip, third_party.zip when a
// third-party folder is given, delta/ with side files and patches from the releases before it,
// which stay in DIR/releases/) and then DIR/channels/NAME/current.json, so that the service
// announces the release only once everything it lists is in place. With --sign-key the list is
// signed with that Ed25519 private key.
//   publish keygen DIR
// Makes a key pair for signing lists: DIR/private_key.pem and DIR/public_key.hex.
#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kx_common/other/other.h"
#include "package.h"
#include "release_files.h"
#include "side_files.h"
#include "signing.h"
#include "update_list.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: publish --root DIR --release DIR --version N --channel NAME --base-url URL\n"
    "               [--third-party DIR] [--is-update 0|1] [--content TEXT | --content-file FILE]\n"
    "               [--sign-key FILE]\n"
    "       publish keygen DIR\n";

// An empty third_party or sign_key means the option was not given. Once parse_request has
// succeeded, version is above zero and base_url ends in a slash; is_update stays 1 when its option
// is absent.
struct Request {
  fs::path root;
  fs::path release;
  fs::path third_party;
  int version = 0;
  std::string channel;
  std::string base_url;
  int is_update = 1;
  std::string content;
  std::filesystem::path sign_key;
};

// True only when the whole text is one number that fits: "12" gives 12, while "", "+5" and "12a"
// are refused. value can change even on refusal, since from_chars stores the 12 of "12a" before
// the end check fails.
bool parse_int(const std::string& text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Collects name and value pairs first, then checks and converts them, stopping at the first error.
// The pairs go into a map, so their order is free and the last of a repeated option wins. request
// can be partly filled when this returns false.
bool parse_request(int argc, char** argv, Request& request, std::string& error) {
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (!name.starts_with("--") || i + 1 >= argc) {
      error = "unexpected " + name;
      return false;
    }
    values[name] = argv[i + 1];
  }
  for (const auto& [name, value] : values) {
    static const char* const known[] = {
        "--root",        "--release",   "--version", "--channel",      "--base-url",
        "--third-party", "--is-update", "--content", "--content-file", "--sign-key"};
    if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
      error = "unknown option " + name;
      return false;
    }
  }
  for (const char* required : {"--root", "--release", "--version", "--channel", "--base-url"}) {
    // Looking up a missing name inserts an empty value, so an absent option and an empty one are
    // refused alike.
    if (values[required].empty()) {
      error = std::string(required) + " is required";
      return false;
    }
  }
  request.root = values["--root"];
  request.release = values["--release"];
  request.third_party = values["--third-party"];
  request.channel = values["--channel"];
  request.base_url = values["--base-url"];
  if (!parse_int(values["--version"], request.version) || request.version <= 0) {
    error = "--version takes a positive number";
    return false;
  }
  // count() can tell given from absent because nothing has looked this name up with [] before;
  // that would create an empty entry, which parse_int refuses.
  if (values.count("--is-update") && !parse_int(values["--is-update"], request.is_update)) {
    error = "--is-update takes 0 or 1";
    return false;
  }
  // The channel becomes one folder name under channels/, so separators and the dot names, which
  // would lead to another folder, are refused.
  if (request.channel.find_first_of("/\\") != std::string::npos || request.channel == "." ||
      request.channel == "..") {
    error = "--channel must be a plain name";
    return false;
  }
  if (!request.base_url.starts_with("https://") && !request.base_url.starts_with("http://")) {
    error = "--base-url must start with https://";
    return false;
  }
  // Later addresses are built by plain joining, so a base ending in "/updates" must become
  // "/updates/" before "releases/7/" is added.
  if (request.base_url.back() != '/') request.base_url += '/';
  request.content = values["--content"];
  request.sign_key = values["--sign-key"];
  // Comes after --content, so the file wins when both are given. An empty file is accepted as
  // empty content, because the test on the input stream catches a failed open.
  if (values.count("--content-file")) {
    std::ifstream in(values["--content-file"], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "cannot read " + values["--content-file"];
      return false;
    }
    request.content = text.str();
  }
  return true;
}

// Recreates each relative name below folder, so data/a.txt lands in folder/data/a.txt. A failure
// leaves the files copied so far, which publish_release can afford because it copies into its
// staging folder.
bool copy_files(const std::vector<publish::ReleaseFile>& files, const fs::path& folder,
                std::string& error) {
  for (const publish::ReleaseFile& file : files) {
    std::error_code ec;
    const fs::path target = folder / file.name;
    fs::create_directories(target.parent_path(), ec);
    if (ec || !fs::copy_file(file.source, target, fs::copy_options::overwrite_existing, ec)) {
      error = "cannot copy " + file.source.string() + " to " + target.string();
      return false;
    }
  }
  return true;
}

// Single files of the list; a file of 0 bytes cannot be listed (the client drops such entries)
// and reaches installations through the packages only.
std::vector<publish::ListEntry> list_entries(const std::vector<publish::ReleaseFile>& files,
                                             const std::string& base) {
  std::vector<publish::ListEntry> entries;
  for (const publish::ReleaseFile& file : files) {
    if (file.size == 0) {
      std::cerr << "publish: " << file.name << " is empty; only the packages carry it\n";
      continue;
    }
    entries.push_back({file.name, file.md5, file.sha256, publish::file_url(base, file.name),
                       file.size, file.type});
  }
  return entries;
}

// Size and digests come from the archive on disk, so it must be completely written and closed
// first. The address is base plus the bare file name, not the archive's present folder, because
// the release is renamed afterwards. type is 0 for the product and 1 for third-party files.
bool package_entry(const fs::path& archive, const std::string& base, int type,
                   std::vector<publish::ListEntry>& packages) {
  std::error_code ec;
  const uint64_t size = fs::file_size(archive, ec);
  std::string md5;
  std::string sha256;
  if (ec || !publish::file_digests(archive, md5, sha256)) return false;
  const std::string name = archive.filename().string();
  packages.push_back({name, md5, sha256, base + name, size, type});
  return true;
}

// A failed open or write leaves the stream failed, so the state after the flush covers all three
// steps.
bool write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// Writes the whole file under a temporary name and then renames it over current.json, so a reader
// finds the old or the new announcement, not half of one. If writing fails, the old one stays in
// force.
bool write_current(const Request& request, const std::string& list_url, std::string& error) {
  Json::Value current;
  current["version"] = request.version;
  current["metaXml"] = list_url;
  current["isUpdate"] = request.is_update;
  current["content"] = request.content;
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  const fs::path folder = request.root / "channels" / request.channel;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // In the same folder as its target, so that the rename stays within one file system.
  const fs::path temporary = folder / "current.json.tmp";
  if (ec || !write_text(temporary, Json::writeString(writer, current) + "\n")) {
    error = "cannot write " + temporary.string();
    return false;
  }
  fs::rename(temporary, folder / "current.json", ec);
  if (ec) error = "cannot replace " + (folder / "current.json").string();
  return !ec;
}

// The list as published: signed when a signer is given.
bool write_list(const fs::path& file, const std::string& list, const publish::ListSigner* signer,
                std::string& error) {
  const std::string text = signer != nullptr ? signer->Sign(list) : list;
  // An empty text counts as a failed signing, and no list is written.
  if (text.empty()) {
    error = "cannot sign the update list";
    return false;
  }
  if (!write_text(file, text)) {
    error = "cannot write the update list";
    return false;
  }
  return true;
}

// Builds the complete release in a staging folder, moves it to its final name and announces it
// last. A failure before the move returns without replacing the final folder or current.json. A
// null signer gives an unsigned list.
bool publish_release(const Request& request, const publish::ListSigner* signer,
                     std::string& error) {
  std::vector<publish::ReleaseFile> product;
  std::vector<publish::ReleaseFile> third_party;
  if (!publish::scan_release(request.release, 0, product, error)) return false;
  if (!request.third_party.empty() &&
      !publish::scan_release(request.third_party, 1, third_party, error)) {
    return false;
  }

  const std::string version = std::to_string(request.version);
  // Addresses name the final folder while the files still lie in staging: version 7 is built in
  // releases/7.publishing but listed under releases/7/.
  const std::string base = request.base_url + "releases/" + version + "/";
  const fs::path final_folder = request.root / "releases" / version;
  const fs::path staging = request.root / "releases" / (version + ".publishing");
  std::error_code ec;
  // Clears what an interrupted run of the same version may have left, so that no stale file gets
  // into the release.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  if (ec) {
    error = "cannot create " + staging.string();
    return false;
  }
  if (!copy_files(product, staging / "files", error) ||
      !copy_files(third_party, staging / "third_party", error) ||
      !publish::write_package(staging / "product.zip", product, error)) {
    return false;
  }
  std::map<std::string, publish::SideFileRef> sides;
  if (!publish::write_side_files(request.root, request.version, base, staging, product, sides,
                                 error) ||
      !publish::write_side_files(request.root, request.version, base, staging, third_party, sides,
                                 error)) {
    return false;
  }
  std::vector<publish::ListEntry> packages;
  std::vector<publish::ListEntry> files = list_entries(product, base + "files/");
  if (!package_entry(staging / "product.zip", base, 0, packages)) {
    error = "cannot read the package just written";
    return false;
  }
  if (!request.third_party.empty()) {
    if (!publish::write_package(staging / "third_party.zip", third_party, error)) return false;
    if (!package_entry(staging / "third_party.zip", base, 1, packages)) {
      error = "cannot read the package just written";
      return false;
    }
    const std::vector<publish::ListEntry> tp = list_entries(third_party, base + "third_party/");
    files.insert(files.end(), tp.begin(), tp.end());
  }
  // Runs after the third-party entries have joined the list, since entries added later would miss
  // their side files.
  publish::attach_side_files(files, sides);
  if (!write_list(staging / "list.xml",
                  publish::make_update_list(request.version, request.channel, files, packages),
                  signer, error)) {
    return false;
  }
  // A folder cannot be renamed over one that has files in it, so publishing a version again first
  // removes its old folder. If files stay behind, the rename fails and sets ec.
  fs::remove_all(final_folder, ec);
  fs::rename(staging, final_folder, ec);
  if (ec) {
    error = "cannot move " + staging.string() + " to " + final_folder.string();
    return false;
  }
  if (!write_current(request, base + "list.xml", error)) return false;
  std::cout << "published version " << version << " for channel " << request.channel << ": "
            << files.size() << " listed files, " << packages.size() << " packages, list " << base
            << "list.xml" << (signer != nullptr ? ", signed with key " + signer->KeyId() : "")
            << "\n";
  return true;
}

int keygen(const fs::path& folder) {
  std::string public_hex;
  std::string error;
  if (!publish::make_key_pair(folder, public_hex, error)) {
    std::cerr << "publish: " << error << "\n";
    return 1;
  }
  std::cout << "private key (keep it off the update server): "
            << (folder / publish::kPrivateKeyFile).string() << "\n"
            << "public key: " << public_hex << "\n"
            << "build the launcher with -DKX_UPDATE_PUBLIC_KEYS=" << public_hex << "\n";
  return 0;
}

}  // namespace

// Exit codes are 0 for success, help and a new key pair, 1 when publishing or key making fails,
// and 2 for bad arguments or a signing key that does not load.
int main(int argc, char** argv) {
  Request request;
  std::string error;
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  // Has to come before parse_request, which refuses a name without leading dashes.
  if (argc >= 2 && std::string(argv[1]) == "keygen") {
    if (argc == 3) return keygen(argv[2]);
    std::cerr << "publish: keygen takes one folder\n" << kUsage;
    return 2;
  }
  if (!parse_request(argc, argv, request, error)) {
    std::cerr << "publish: " << error << "\n" << kUsage;
    return 2;
  }
  publish::ListSigner signer;
  // Loading the key first means that a bad one stops the run before anything is written.
  if (!request.sign_key.empty() && !signer.Load(request.sign_key, error)) {
    std::cerr << "publish: " << error << "\n";
    return 2;
  }
  if (!publish_release(request, request.sign_key.empty() ? nullptr : &signer, error)) {
    std::cerr << "publish: " << error << "\n";
    return 1;
  }
  return 0;
}
