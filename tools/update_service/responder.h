// Sends an answer (a text or a file) the way the client asked for it (whole, or one byte range)
// and the way a fault says it should go wrong.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fault_table.h"
#include "line_rate.h"

namespace update_service {

struct Content {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::filesystem::path file;  // when set, sent instead of body
};

// The object store's answer for a key it does not hold.
Content no_such_key(const std::string& key);

// Every body goes through the line.
void respond(const httplib::Request& request, httplib::Response& response, Content content,
             const std::optional<Fault>& fault, LineRate& line);

}  // namespace update_service
