// The releases folder and the answers made from it (layout in README.md):
//   channels/<channel>/current.json        the channel's current release
//   channel_packages/<package name>.json   the branding of a channel package
//   anything else                          served as a file under its own path
#pragma once

#include <filesystem>
#include <string>

#include <json/json.h>

namespace update_service {

struct Answer {
  int status = 200;
  std::string body;
};

class Releases {
 public:
  explicit Releases(std::filesystem::path root);

  // base_url: this service as the client reached it, "https://host:port/"; relative addresses in
  // the folder are made absolute with it.
  Answer VersionUpgrade(const std::string& channel, const std::string& base_url) const;
  Answer ChannelPackage(const std::string& package_name, const std::string& base_url) const;
  // The file for a request path, or "" when there is none (a path that leaves the folder
  // included).
  std::filesystem::path File(const std::string& request_path) const;

  // The service's JSON envelope around retData (null for none).
  static Answer Envelope(int code, const std::string& message, const Json::Value& ret_data);

 private:
  // False with a reason when the file is missing or not a JSON object.
  bool ReadObject(const std::filesystem::path& file, Json::Value& object,
                  std::string& reason) const;
  std::string AbsoluteUrl(const std::string& address, const std::string& base_url) const;

  std::filesystem::path root_;
};

}  // namespace update_service
