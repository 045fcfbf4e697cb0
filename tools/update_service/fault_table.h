// Faults chosen per path, read from a JSON file that tests or support staff edit while the service
// runs. The file holds an array of objects; the first one that matches a request applies:
//   "path"   exact request path, or a prefix when it ends in "*" (required)
//   "method" "GET" or "HEAD" only (default: both)
//   "times"  applies to the next N matching requests only (default: every one)
//   "status" answer this HTTP status with a short error text
//   "body"   answer this text instead of the real content (a wrong file)
//   "empty_body"        true: no content at all
//   "no_content_length" true: chunked answer without Content-Length
//   "ignore_range"      true: the whole content with 200 even when a range was asked
//   "drop_after"        close the connection after this many body bytes
//   "stall_ms"          wait this long before answering, or, with "stall_at", after that many
//                       body bytes; the wait ends early once the file changes, so that a test
//                       releases a stall when it has seen what the stall was for
//   "no_such_key"       true: the object store's 404 "NoSuchKey" error document
//   "endless"           true: the body never ends (chunked, without Content-Length)
//   "drip_ms"           send the body one byte at a time, this many milliseconds apart
//   "etag"              this ETag instead of the file's own ("" sends none)
//   "last_modified"     this Last-Modified text instead of the file's own ("" sends none)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace update_service {

struct Fault {
  std::optional<int> status;
  std::optional<std::string> body;
  bool empty_body = false;
  bool no_content_length = false;
  bool ignore_range = false;
  int64_t drop_after = -1;
  int64_t stall_ms = 0;
  int64_t stall_at = -1;
  bool no_such_key = false;
  bool endless = false;
  int64_t drip_ms = 0;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  // True once the faults file no longer holds the text this fault was taken from.
  std::function<bool()> released;
};

class FaultTable {
 public:
  // An empty path means no faults.
  explicit FaultTable(std::string path);

  // The fault for this request, if any; counts it against the fault's "times". A file that does
  // not parse is reported on standard error and injects nothing.
  std::optional<Fault> Take(const std::string& method, const std::string& path);

 private:
  std::string path_;
  std::mutex mutex_;
  std::string last_text_;
  // Uses of each fault (by its index in the file) since the file last changed.
  std::map<size_t, int64_t> used_;
};

}  // namespace update_service
