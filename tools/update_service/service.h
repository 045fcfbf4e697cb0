// The routes of the service: the two signed API endpoints, the data-collection beacon and every
// other path as a file of the releases folder. Every request is recorded first, and a fault for
// its path changes how it is answered.
#pragma once

#include <httplib.h>

#include "fault_table.h"
#include "line_rate.h"
#include "options.h"
#include "releases.h"
#include "request_log.h"
#include "responder.h"
#include "signature_check.h"

namespace update_service {

class Service {
 public:
  explicit Service(const Options& options);
  void Route(httplib::Server& server);

 private:
  // The API answer, or 401 when the signed header block does not pass.
  Content Api(const httplib::Request& request, const std::string& query_name,
              Answer (Releases::*answer)(const std::string&, const std::string&) const) const;

  const char* scheme_;
  Releases releases_;
  SignatureCheck signature_;
  FaultTable faults_;
  LineRate line_;
  RequestLog log_;
};

}  // namespace update_service
