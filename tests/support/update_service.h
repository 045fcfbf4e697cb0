// UpdateService: the built tools/update_service running for one test, over HTTPS on a free
// loopback port, with a fresh test CA and an empty releases folder in its own temporary folder.
//
//   kx_test::UpdateService service;                  // started and ready, or the test failed
//   ASSERT_TRUE(service.Running());
//   service.PointInstallation(install_dir);          // cacert.pem + client.ini [TestHosts]
//   service.Publish({.files = release_dir, .version = 1142, .channel = "official"});
//   service.SetChannelPackage("official", branding, skinex_zip_bytes, skinun_zip_bytes);
//   service.SetFaults(faults);                       // a JSON array, see below
//   ... run the launcher, the engine or a transfer against service.BaseUrl() ...
//   for (const Json::Value& r : service.RequestsTo("/rk-version/version/upgrade")) ...
//
// API requests must carry the signed header block of the build settings (product type 2: the
// launcher's appId and busiType). Faults, per path (exact, or a prefix ending in "*"), each an
// object with "path" and any of: "method" ("GET"/"HEAD"), "times" (next N requests only),
// "status", "body" (wrong content), "empty_body", "no_content_length", "ignore_range",
// "drop_after" (bytes), "stall_ms" (before answering, or after "stall_at" body bytes),
// "no_such_key" (the object store's 404 error document), "endless" (a body that never ends),
// "drip_ms" (one byte per that many ms), "etag" / "last_modified" (these validators instead of
// the file's own, "" for none). They apply from the next request; changing them also ends a
// stall under way, so a test releases a stalled answer once it has seen what it waited for. Files
// carry an ETag and a Last-Modified and honour If-Range.
// UpdateService(UpdateService::Scheme::kHttp) serves the same in clear text, and kHttpsOtherName
// over HTTPS with a certificate of its CA for another host name (update.example.invalid), for
// tests that show clients refuse them.
// Recorded requests are objects {"method", "path", "query", "headers": {name: value},
// "client_port" (the same for requests over one connection), "time_ms"}.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kx_test {

class UpdateService {
 public:
  struct Release {
    std::filesystem::path files;        // the installation's files at this version
    std::filesystem::path third_party;  // optional: files of the third-party folder
    int version = 0;
    std::string channel = "official";
    int is_update = 1;
    std::string content;             // release notes
    std::filesystem::path sign_key;  // optional: the list is signed with this private key
  };

  enum class Scheme { kHttps, kHttp, kHttpsOtherName };

  explicit UpdateService(Scheme scheme = Scheme::kHttps);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  bool Running() const;
  int Port() const { return port_; }
  std::string BaseUrl() const;  // "https://127.0.0.1:PORT/" (or "http://")
  // Addresses the service by this name in BaseUrl and all it publishes from now on: Windows' TLS
  // (Schannel) matches a certificate's names, never its IP addresses. The test CA names
  // "localhost".
  void UseHostName(const std::string& name) { host_ = name; }
  std::filesystem::path Root() const { return dir_.path() / "root"; }
  std::filesystem::path CaCert() const { return dir_.path() / "ca" / "cacert.pem"; }

  // Makes an installation trust the service and talk to it: "cacert.pem" beside the launcher,
  // client.ini [General] LaunchMode 1 and every [TestHosts] host set to this service.
  bool PointInstallation(const std::filesystem::path& install_dir) const;

  // Publishes with tools/publish and makes the release the channel's current one.
  bool Publish(const Release& release) const;
  // Writes the channel's current.json as given, for answers publish would not make.
  bool SetCurrent(const std::string& channel, const Json::Value& current) const;
  // The branding answer of a channel package. Non-empty package bytes are stored as
  // channel_packages/NAME/skinex.zip and skinun.zip and listed in the answer, where a missing
  // MD5 is filled in by the service from the file.
  bool SetChannelPackage(const std::string& name, Json::Value branding,
                         const std::string& skinex = {}, const std::string& skinun = {}) const;

  void SetFaults(const Json::Value& faults) const;
  // One fault for a path: {"path": path, key: value}, replacing any others.
  void SetFault(const std::string& path, const std::string& key, const Json::Value& value) const;
  // One fault object, replacing any others.
  void SetFault(const Json::Value& fault) const;
  void ClearFaults() const { SetFaults(Json::Value(Json::arrayValue)); }

  std::vector<Json::Value> Requests() const;
  std::vector<Json::Value> RequestsTo(const std::string& path) const;
  void ClearRequests() const;

 private:
  bool Start();

  TempDir dir_;
  Scheme scheme_;
  uint32_t pid_ = 0;
  int port_ = 0;
  std::string host_ = "127.0.0.1";
};

}  // namespace kx_test
