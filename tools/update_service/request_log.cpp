/*
 * Appends each request to a file as one line of JSON, or does nothing when no path was given. The
 * line is put together from the request alone, and just the write at the end is done under the
 * mutex.
 */
#include "request_log.h"

#include <json/json.h>

#include <chrono>
#include <fstream>
#include <utility>

namespace update_service {

namespace {

// httplib adds the connection's addresses to the headers; the client never sent them.
bool is_connection_field(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

}  // namespace

RequestLog::RequestLog(std::string path) : path_(std::move(path)) {}

void RequestLog::Record(const httplib::Request& request) {
  if (path_.empty()) return;
  Json::Value line;
  line["method"] = request.method;
  line["path"] = request.path;
  const size_t question = request.target.find('?');
  line["query"] = question == std::string::npos ? "" : request.target.substr(question + 1);
  line["headers"] = Json::objectValue;
  for (const auto& [name, value] : request.headers) {
    // The headers may hold a name several times; the first value met is kept.
    if (!is_connection_field(name) && !line["headers"].isMember(name))
      line["headers"][name] = value;
  }
  // Requests that came over one connection share it.
  line["client_port"] = request.remote_port;
  line["time_ms"] =
      static_cast<Json::Int64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string text = Json::writeString(writer, line) + "\n";

  // Requests are handled on several threads, and the lock keeps their lines from mixing. Closing
  // the file as out goes out of scope flushes the line before the lock is released.
  std::lock_guard lock(mutex_);
  std::ofstream out(path_, std::ios::binary | std::ios::app);
  out << text;
}

}  // namespace update_service
