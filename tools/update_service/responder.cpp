#include "responder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace update_service {

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kLineChunk = 16 * 1024;

// Waits the fault's stall, or less once the faults are changed.
void stall(int64_t ms, const std::function<bool()>& released) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !(released && released())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The bytes of an answer and how far they have gone; shared by the calls of one answer's
// content provider.
struct Stream {
  std::string body;
  std::ifstream file;
  uint64_t size = 0;   // bytes of the content; an endless body goes on with filler after them
  uint64_t first = 0;  // offset of the first byte sent
  uint64_t sent = 0;
  int64_t drop_after = -1;
  int64_t stall_at = -1;
  int64_t stall_ms = 0;
  std::function<bool()> released;
  int64_t drip_ms = 0;
  LineRate* line = nullptr;

  // Writes the next piece, at most `wanted` bytes; false to cut the connection.
  bool WriteNext(httplib::DataSink& sink, uint64_t wanted) {
    // Smaller pieces on a limited line, so that answers going out together take turns at it.
    uint64_t count = std::min<uint64_t>(wanted, line->Limited() ? kLineChunk : kChunk);
    if (drip_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(drip_ms));
      count = std::min<uint64_t>(count, 1);
    }
    if (drop_after >= 0) {
      if (sent >= static_cast<uint64_t>(drop_after)) return false;
      count = std::min<uint64_t>(count, drop_after - sent);
    }
    if (stall_at >= 0 && sent <= static_cast<uint64_t>(stall_at)) {
      if (sent == static_cast<uint64_t>(stall_at)) {
        stall(stall_ms, released);
        stall_at = -1;
      } else {
        count = std::min<uint64_t>(count, stall_at - sent);
      }
    }
    std::string piece(count, 'x');
    const uint64_t at = first + sent;
    const uint64_t from_content = at < size ? std::min(count, size - at) : 0;
    if (from_content > 0 && file.is_open()) {
      file.seekg(static_cast<std::streamoff>(at));
      file.read(piece.data(), static_cast<std::streamsize>(from_content));
      if (static_cast<uint64_t>(file.gcount()) != from_content) return false;
    } else if (from_content > 0) {
      piece.replace(0, from_content, body, at, from_content);
    }
    sent += count;
    line->Take(piece.size());
    return sink.write(piece.data(), piece.size());
  }
};

// A file's validators as an object store gives them: an ETag from its size and modification
// time, and that time as an HTTP date.
struct Validators {
  std::string etag;
  std::string last_modified;
};

Validators file_validators(const std::filesystem::path& file, uint64_t size) {
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  const auto system_time = std::chrono::file_clock::to_sys(modified);
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(system_time.time_since_epoch()).count();
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(nanoseconds));
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system_time));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return {etag, date};
}

// A range is served only while If-Range, when sent, names the content as it is now.
bool if_range_holds(const httplib::Request& request, const Validators& validators) {
  if (!request.has_header("If-Range")) return true;
  const std::string asked = request.get_header_value("If-Range");
  return (!validators.etag.empty() && asked == validators.etag) ||
         (!validators.last_modified.empty() && asked == validators.last_modified);
}

// The one byte range asked for, as [first, last]; nullopt for none or several (a server may
// answer those with the whole content). unsatisfiable is set when it lies outside the content.
std::optional<std::pair<uint64_t, uint64_t>> asked_range(const httplib::Request& request,
                                                         uint64_t size, bool& unsatisfiable) {
  unsatisfiable = false;
  if (request.ranges.size() != 1) return std::nullopt;
  const auto [from, to] = request.ranges.front();
  if (from < 0) {  // the last `to` bytes
    if (to <= 0 || size == 0) {
      unsatisfiable = true;
      return std::nullopt;
    }
    return std::make_pair(size - std::min<uint64_t>(to, size), size - 1);
  }
  const uint64_t last = to < 0 ? size - 1 : std::min<uint64_t>(to, size - 1);
  if (static_cast<uint64_t>(from) >= size || static_cast<uint64_t>(from) > last) {
    unsatisfiable = true;
    return std::nullopt;
  }
  return std::make_pair(static_cast<uint64_t>(from), last);
}

void apply_fault_content(Content& content, const Fault& fault, const std::string& path) {
  if (fault.no_such_key) {
    content = no_such_key(path.substr(1));
    return;
  }
  if (fault.status) {
    content.status = *fault.status;
    content.content_type = "text/plain";
    content.body = "injected fault: status " + std::to_string(*fault.status) + "\n";
    content.file.clear();
  }
  if (fault.body) {
    content.body = *fault.body;
    content.file.clear();
  }
  if (fault.empty_body) {
    content.body.clear();
    content.file.clear();
  }
}

}  // namespace

Content no_such_key(const std::string& key) {
  Content content;
  content.status = 404;
  content.content_type = "application/xml";
  content.body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>NoSuchKey</Code>\n"
      "  <Message>The specified key does not exist.</Message>\n  <Key>" +
      key + "</Key>\n</Error>\n";
  return content;
}

void respond(const httplib::Request& request, httplib::Response& response, Content content,
             const std::optional<Fault>& fault, LineRate& line) {
  const Fault none;
  const Fault& f = fault ? *fault : none;
  if (f.stall_ms > 0 && f.stall_at < 0) stall(f.stall_ms, f.released);
  apply_fault_content(content, f, request.path);

  auto stream = std::make_shared<Stream>();
  uint64_t size = content.body.size();
  Validators validators;
  if (!content.file.empty()) {
    stream->file.open(content.file, std::ios::binary);
    std::error_code ec;
    size = std::filesystem::file_size(content.file, ec);
    if (!stream->file || ec) {
      content = {500, "text/plain", "cannot read " + content.file.filename().string() + "\n", {}};
      size = content.body.size();
    } else {
      validators = file_validators(content.file, size);
    }
  }
  if (f.etag) validators.etag = *f.etag;
  if (f.last_modified) validators.last_modified = *f.last_modified;
  if (!validators.etag.empty()) response.set_header("ETag", validators.etag);
  if (!validators.last_modified.empty()) {
    response.set_header("Last-Modified", validators.last_modified);
  }
  stream->body = std::move(content.body);
  stream->size = size;
  stream->drop_after = f.drop_after;
  stream->stall_at = f.stall_at;
  stream->stall_ms = f.stall_ms;
  stream->released = f.released;
  stream->drip_ms = f.drip_ms;
  stream->line = &line;

  bool unsatisfiable = false;
  auto range = asked_range(request, size, unsatisfiable);
  if (!if_range_holds(request, validators)) {
    range.reset();
    unsatisfiable = false;
  }
  // httplib 0.11 cuts every ranged answer itself and gets ranges past the end wrong, so ranges
  // are answered here and its own copy of them is dropped. The request object is the server's
  // own, not const behind the handler's reference.
  const_cast<httplib::Request&>(request).ranges.clear();
  const bool chunked = f.no_content_length || f.endless;
  uint64_t length = size;
  response.status = content.status;
  if (content.status == 200 && !f.ignore_range && !chunked) {
    if (!content.file.empty()) response.set_header("Accept-Ranges", "bytes");
    if (unsatisfiable) {
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(size));
      response.set_content("", "text/plain");
      return;
    }
    if (range) {
      response.status = 206;
      stream->first = range->first;
      length = range->second - range->first + 1;
      response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                               std::to_string(range->second) + "/" +
                                               std::to_string(size));
    }
  }

  if (chunked) {
    const uint64_t end = f.endless ? UINT64_MAX : length;
    response.set_chunked_content_provider(content.content_type,
                                          [stream, end](size_t offset, httplib::DataSink& sink) {
                                            if (offset >= end) {
                                              sink.done();
                                              return true;
                                            }
                                            return stream->WriteNext(sink, end - offset);
                                          });
  } else if (length == 0) {
    response.set_content("", content.content_type);
  } else {
    response.set_content_provider(length, content.content_type,
                                  [stream](size_t offset, size_t wanted, httplib::DataSink& sink) {
                                    (void)offset;  // the stream knows how far it has gone
                                    return stream->WriteNext(sink, wanted);
                                  });
  }
}

}  // namespace update_service
