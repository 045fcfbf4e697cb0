// The record of every request, one compact JSON object a line:
//   {"method":"GET","path":"/x","query":"a=1","headers":{"sign":"..."},"time_ms":1700000000000}
// A line is written and flushed before the request is answered, so a client that has its answer
// finds its request in the file.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>

namespace update_service {

class RequestLog {
 public:
  // An empty path records nothing.
  explicit RequestLog(std::string path);
  void Record(const httplib::Request& request);

 private:
  std::string path_;
  std::mutex mutex_;
};

}  // namespace update_service
