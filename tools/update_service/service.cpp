/*
 * Connects the HTTP server to the parts that make, spoil and record answers. A request is logged
 * before routing, and then its handler builds a Content: from the signed API, the fixed pixel or a
 * file of the releases folder. The handler takes the fault for the method and path and hands both
 * to respond, which does the sending. The fault table, the line and the log are shared by all
 * requests.
 */
#include "service.h"

#include <chrono>
#include <string>

namespace update_service {

namespace {

constexpr char kVersionUpgradePath[] = "/rk-version/version/upgrade";
constexpr char kChannelPackagePath[] = "/rk-assist/channelPackageConf/getChannelPackageConf";
constexpr char kDataCollectionPath[] = "/log.gif";

// The smallest transparent GIF, what a tracking beacon answers.
constexpr unsigned char kPixel[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// This service as the client reached it, for the absolute addresses in its answers.
std::string base_url(const httplib::Request& request, const char* scheme) {
  // The client's own Host is preferred because that name and port are known to reach the service.
  // The local address stands in when there is none, as HTTP/1.0 allows. The closing slash is what
  // Releases counts on when it joins addresses.
  std::string host = request.get_header_value("Host");
  if (host.empty()) host = request.local_addr + ":" + std::to_string(request.local_port);
  return std::string(scheme) + "://" + host + "/";
}

}  // namespace

// scheme_ points at a string literal, so it stays valid without being owned.
Service::Service(const Options& options)
    : scheme_(options.plain_http ? "http" : "https"),
      releases_(options.root),
      signature_(options.app_id, options.busi_type, options.secret, options.time_window_ms),
      faults_(options.faults),
      line_(options.rate_limit_bits),
      log_(options.log) {}

Content Service::Api(const httplib::Request& request, const std::string& query_name,
                     Answer (Releases::*answer)(const std::string&, const std::string&)
                         const) const {
  // The signature is checked before the query is looked at, so an unsigned request gets 401
  // whatever it asks for. Once it passes, a missing parameter arrives as an empty string, which
  // the Releases method answers with 400.
  const std::string refused = signature_.Check(
      [&](const std::string& name) { return request.get_header_value(name); }, now_ms());
  const Answer result =
      refused.empty()
          ? (releases_.*answer)(request.get_param_value(query_name), base_url(request, scheme_))
          : Releases::Envelope(401, "signature check failed: " + refused, Json::nullValue);
  return {result.status, "application/json", result.body, {}};
}

void Service::Route(httplib::Server& server) {
  // Unhandled tells httplib to go on to the routes; Handled would end the request here without an
  // answer from them.
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    log_.Record(request);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The handlers keep this, and a body being sent keeps a pointer to line_, so the Service must
  // outlive the server's last answer.
  server.Get(kVersionUpgradePath,
             [this](const httplib::Request& request, httplib::Response& response) {
               respond(request, response, Api(request, "channel", &Releases::VersionUpgrade),
                       faults_.Take(request.method, request.path), line_);
             });
  server.Get(kChannelPackagePath,
             [this](const httplib::Request& request, httplib::Response& response) {
               respond(request, response, Api(request, "packageName", &Releases::ChannelPackage),
                       faults_.Take(request.method, request.path), line_);
             });
  server.Get(
      kDataCollectionPath, [this](const httplib::Request& request, httplib::Response& response) {
        Content pixel{200, "image/gif", std::string(std::begin(kPixel), std::end(kPixel)), {}};
        respond(request, response, pixel, faults_.Take(request.method, request.path), line_);
      });
  // This must stay the last route: httplib tries the patterns in the order they were added, and
  // this one would take the API paths as well.
  server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Content content;
    content.file = releases_.File(request.path);
    content.content_type = "application/octet-stream";
    if (content.file.extension() == ".xml") content.content_type = "application/xml";
    // Replaces the whole Content, type and status included. The key is the path without its
    // leading slash.
    if (content.file.empty()) content = no_such_key(request.path.substr(1));
    respond(request, response, content, faults_.Take(request.method, request.path), line_);
  });
}

}  // namespace update_service
