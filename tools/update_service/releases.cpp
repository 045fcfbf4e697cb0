/*
 * Makes the API answers and finds the files to serve, both from one folder. The two API methods
 * check the name they are given, read the JSON file it leads to, copy chosen members and wrap them
 * in the envelope. Relative addresses in that JSON become absolute with the caller's base URL.
 * File maps a request path to a file inside the folder and also finds the local packages whose MD5
 * has to be worked out. The root path is the only state, so the const methods change nothing they
 * share.
 */
#include "releases.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "kx_common/net/json_text.h"
#include "kx_common/other/other.h"

namespace update_service {

namespace {

namespace fs = std::filesystem;

// A channel or package name becomes a file name: nothing that could name another folder.
bool safe_name(const std::string& name) {
  // The explicit length 3 makes the NUL part of the set; without it the view would end before the
  // NUL, and a name containing one would pass.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool is_absolute_url(const std::string& address) {
  return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace

Releases::Releases(fs::path root) : root_(std::move(root)) {}

Answer Releases::Envelope(int code, const std::string& message, const Json::Value& ret_data) {
  Json::Value answer;
  answer["code"] = code;
  answer["msg"] = message;
  answer["success"] = code == 0;
  answer["retData"] = ret_data;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  // A non-zero code doubles as the HTTP status, so callers must pass one that is valid there, such
  // as 400 or 401. Code 0 becomes status 200.
  return {code == 0 ? 200 : code, Json::writeString(writer, answer)};
}

bool Releases::ReadObject(const fs::path& file, Json::Value& object, std::string& reason) const {
  // The file is opened anew on each call, so an edited release shows in the next answer without a
  // restart.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    reason = "no " + fs::relative(file, root_).string();
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!kx_common::net::parse_json(text.str(), object) || !object.isObject()) {
    reason = fs::relative(file, root_).string() + " is not a JSON object";
    return false;
  }
  return true;
}

std::string Releases::AbsoluteUrl(const std::string& address, const std::string& base_url) const {
  if (address.empty() || is_absolute_url(address)) return address;
  return base_url + (address.front() == '/' ? address.substr(1) : address);
}

Answer Releases::VersionUpgrade(const std::string& channel, const std::string& base_url) const {
  if (!safe_name(channel))
    return Envelope(400, "query parameter channel is missing or invalid", {});
  Json::Value current;
  std::string reason;
  if (!ReadObject(root_ / "channels" / channel / "current.json", current, reason)) {
    // The real service answers an unknown channel with no release rather than an error.
    return Envelope(0, "no release for channel " + channel + ": " + reason, Json::nullValue);
  }
  // Members are copied one by one, so anything else in current.json stays out of the answer.
  Json::Value release;
  release["version"] = kx_common::net::json_int(current, "version");
  release["metaXml"] = AbsoluteUrl(kx_common::net::json_string(current, "metaXml"), base_url);
  release["isUpdate"] = kx_common::net::json_int(current, "isUpdate");
  release["content"] = kx_common::net::json_string(current, "content");
  return Envelope(0, "success", release);
}

Answer Releases::ChannelPackage(const std::string& package_name,
                                const std::string& base_url) const {
  if (!safe_name(package_name)) {
    return Envelope(400, "query parameter packageName is missing or invalid", {});
  }
  Json::Value package;
  std::string reason;
  if (!ReadObject(root_ / "channel_packages" / (package_name + ".json"), package, reason)) {
    // As with an unknown channel, this is code 0 with null retData, so the client gets HTTP 200
    // and success true.
    return Envelope(0, "no branding for package " + package_name + ": " + reason, Json::nullValue);
  }
  Json::Value branding;
  for (const char* name : {"shortcutName", "trayName"}) {
    branding[name] = kx_common::net::json_string(package, name);
  }
  const std::pair<const char*, const char*> bags[] = {
      {"updateBagPath", "updateBagMd5"}, {"installUninstallBagPath", "installUninstallBagMd5"}};
  for (const auto& [path_member, md5_member] : bags) {
    const std::string address = kx_common::net::json_string(package, path_member);
    std::string md5 = kx_common::net::json_string(package, md5_member);
    // A package kept here needs no hand-made MD5: it is taken from the file as served.
    if (md5.empty() && !address.empty() && !is_absolute_url(address)) {
      // File expects a request path, hence the slash in front. If it finds nothing, the MD5 stays
      // empty and the address is still sent.
      const fs::path file = File("/" + address);
      if (!file.empty()) {
        md5 = kx_common::other_helper::to_lower(
            kx_common::other_helper::wide_to_utf8(
                kx_common::other_helper::get_file_md5_upper(
                    kx_common::other_helper::utf8_to_wide(file.string())))
                .c_str());
      }
    }
    branding[path_member] = AbsoluteUrl(address, base_url);
    branding[md5_member] = md5;
  }
  return Envelope(0, "success", branding);
}

fs::path Releases::File(const std::string& request_path) const {
  // Normalising first folds inner dots, so "/a/../b.xml" becomes "b.xml" and is allowed, while
  // "/../b.xml" still begins with ".." and is refused. A bare "/" leaves nothing and is refused
  // too.
  const fs::path relative = fs::path(request_path).relative_path().lexically_normal();
  if (relative.empty() || relative.begin()->string() == "..") return {};
  const fs::path file = root_ / relative;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  // A link inside the folder must not lead out of it either.
  const fs::path real = fs::weakly_canonical(file, ec);
  // The root is resolved as well; otherwise a root that is itself reached through a link would
  // never match the resolved file.
  const fs::path real_root = fs::weakly_canonical(root_, ec);
  if (ec || real.lexically_relative(real_root).empty() ||
      real.lexically_relative(real_root).begin()->string() == "..") {
    return {};
  }
  // The path as asked for is returned, not the link's target, so the caller judges the extension
  // by the requested name.
  return file;
}

}  // namespace update_service
