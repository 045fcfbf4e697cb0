#include "responder.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

namespace update_service {

namespace {

constexpr size_t kChunk = 64 * 1024;

// The bytes of an answer and how far they have gone; shared by the calls of one answer's
// content provider.
struct Stream {
  std::string body;
  std::ifstream file;
  uint64_t first = 0;  // offset of the first byte sent
  uint64_t sent = 0;
  int64_t drop_after = -1;
  int64_t stall_at = -1;
  int64_t stall_ms = 0;

  // Writes the next piece, at most `wanted` bytes; false to cut the connection.
  bool WriteNext(httplib::DataSink& sink, uint64_t wanted) {
    uint64_t count = std::min<uint64_t>(wanted, kChunk);
    if (drop_after >= 0) {
      if (sent >= static_cast<uint64_t>(drop_after)) return false;
      count = std::min<uint64_t>(count, drop_after - sent);
    }
    if (stall_at >= 0 && sent <= static_cast<uint64_t>(stall_at)) {
      if (sent == static_cast<uint64_t>(stall_at)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
        stall_at = -1;
      } else {
        count = std::min<uint64_t>(count, stall_at - sent);
      }
    }
    std::string piece(count, '\0');
    if (file.is_open()) {
      file.seekg(static_cast<std::streamoff>(first + sent));
      file.read(piece.data(), static_cast<std::streamsize>(count));
      if (static_cast<uint64_t>(file.gcount()) != count) return false;
    } else {
      piece.assign(body, first + sent, count);
    }
    sent += count;
    return sink.write(piece.data(), piece.size());
  }
};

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
             const std::optional<Fault>& fault) {
  const Fault none;
  const Fault& f = fault ? *fault : none;
  if (f.stall_ms > 0 && f.stall_at < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(f.stall_ms));
  }
  apply_fault_content(content, f, request.path);

  auto stream = std::make_shared<Stream>();
  uint64_t size = content.body.size();
  if (!content.file.empty()) {
    stream->file.open(content.file, std::ios::binary);
    std::error_code ec;
    size = std::filesystem::file_size(content.file, ec);
    if (!stream->file || ec) {
      content = {500, "text/plain", "cannot read " + content.file.filename().string() + "\n", {}};
      size = content.body.size();
    }
  }
  stream->body = std::move(content.body);
  stream->drop_after = f.drop_after;
  stream->stall_at = f.stall_at;
  stream->stall_ms = f.stall_ms;

  bool unsatisfiable = false;
  const auto range = asked_range(request, size, unsatisfiable);
  // httplib 0.11 cuts every ranged answer itself and gets ranges past the end wrong, so ranges
  // are answered here and its own copy of them is dropped. The request object is the server's
  // own, not const behind the handler's reference.
  const_cast<httplib::Request&>(request).ranges.clear();
  uint64_t length = size;
  response.status = content.status;
  if (content.status == 200 && !f.ignore_range && !f.no_content_length) {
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

  if (f.no_content_length) {
    response.set_chunked_content_provider(content.content_type,
                                          [stream, length](size_t offset, httplib::DataSink& sink) {
                                            if (offset >= length) {
                                              sink.done();
                                              return true;
                                            }
                                            return stream->WriteNext(sink, length - offset);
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
