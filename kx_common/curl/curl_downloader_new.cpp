#include "kx_common/curl/curl_downloader_new.h"

#include <limits>
#include <string_view>

#include "kx_common/curl/part_file.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/curl_setup.h"
#include "kx_common/other/other.h"

namespace {

using kx_common::curl::PartFile;

constexpr int kSetupFailed = -999;
constexpr long kConnectTimeoutSeconds = 10;
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
// Transfer's result when the answer announced no size.
constexpr int kNoLength = -1000;

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

void log_transfer_error(int code) {
  KX_LOG(LOG_LEVEL_ERROR, "error:%d:%s", code, curl_easy_strerror(static_cast<CURLcode>(code)));
}

// Keeps the first refused option's code, as the transfer is not started after any refusal.
class OptionStatus {
 public:
  void operator|=(CURLcode code) {
    if (status_ == CURLE_OK) status_ = code;
  }
  CURLcode get() const { return status_; }

 private:
  CURLcode status_ = CURLE_OK;
};

std::string header_value(CURL* handle, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
  return header->value;
}

// If-Range takes only a strong validator: a weak ETag says the content is merely equivalent.
std::string resume_validator(CURL* handle) {
  const std::string etag = header_value(handle, "ETag");
  if (!etag.empty() && !etag.starts_with("W/")) return etag;
  return header_value(handle, "Last-Modified");
}

// The server would not continue the part: it sent the whole file instead (libcurl's 33, or a
// 200 that libcurl let pass as "already complete"), or the part reaches past the file's end.
bool resume_refused(CURL* handle, int result) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return result == CURLE_RANGE_ERROR || (result == CURLE_HTTP_RETURNED_ERROR && status == 416) ||
         (result == CURLE_OK && status != 206);
}

long http_status(CURL* handle) {
  long status = 0;
  return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK ? status : 0;
}

bool answered(CURL* handle) {
  return http_status(handle) != 0;
}

// prefix in lowercase.
bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return kx_common::other_helper::to_lower(std::string(text.substr(0, prefix.size())).c_str()) ==
         prefix;
}

// Ends a transfer whose answer announces no size, at the blank line after its headers, before
// any of its body is taken.
struct LengthCheck {
  bool success = false;  // the answer's status is 2xx
  bool announced = false;
  bool missing = false;

  static size_t OnHeader(char* data, size_t size, size_t count, void* check) {
    auto* self = static_cast<LengthCheck*>(check);
    const std::string_view line(data, size * count);
    if (starts_with_no_case(line, "http/")) {
      const size_t blank = line.find(' ');
      self->success = blank != std::string_view::npos && line.substr(blank + 1).starts_with('2');
      self->announced = false;
    } else if (starts_with_no_case(line, "content-length:")) {
      self->announced = true;
    } else if ((line == "\r\n" || line == "\n") && self->success && !self->announced) {
      self->missing = true;
      return 0;
    }
    return line.size();
  }
};

}  // namespace

struct CurlDownloader::ProgressContext {
  void* owner;
  CurlDownloader* downloader;
  CURL* handle;
  ProgressFunction progress;
};

CURLcode CurlDownloader::SetCommonOptions(CURL* handle, const std::string& url,
                                          curl_xferinfo_callback progress,
                                          void* progress_data) const {
  // The probe's options must not carry over into the transfer on the same handle.
  curl_easy_reset(handle);
  OptionStatus status;
  status |= kx_common::net::set_secure_transfer(handle, url.c_str());
  status |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // A server that trickles bytes would otherwise hold the update for ever.
  status |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kStallFloorBytesPerSecond);
  status |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, low_speed_time_);
  status |= curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  status |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  status |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
  status |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, progress_data);
  return status.get();
}

int CurlDownloader::OnProgress(void* data, curl_off_t total, curl_off_t received, curl_off_t,
                               curl_off_t) {
  const auto* context = static_cast<const ProgressContext*>(data);
  const CurlDownloader& self = *context->downloader;
  if (self.stop_) return 1;
  curl_off_t speed = 0;
  curl_easy_getinfo(context->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed);
  if (context->progress == nullptr || total <= 0) return 0;
  try {
    context->progress(context->owner, total + self.resume_byte_, received + self.resume_byte_,
                      speed);
  } catch (...) {
    return 1;  // nothing may unwind through libcurl
  }
  return 0;
}

int CurlDownloader::OnProbeProgress(void* downloader, curl_off_t, curl_off_t, curl_off_t,
                                    curl_off_t) {
  return static_cast<const CurlDownloader*>(downloader)->stop_ ? 1 : 0;
}

CurlDownloader::Remote CurlDownloader::Probe(CURL* handle, const std::string& url) {
  OptionStatus status;
  status |= SetCommonOptions(handle, url, OnProbeProgress, this);
  status |= curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
  status |= curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  status |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
  if (status.get() != CURLE_OK) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_setopt error");
    return {};
  }
  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    log_transfer_error(code);
    return {};
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_getinfo error");
    return {};
  }
  return {length, resume_validator(handle), http_status(handle)};
}

double CurlDownloader::GetDownloadFileLength(const std::string& url) {
  const kx_common::net::HandleLease handle;
  if (!handle) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_init error");
    return -1.0;
  }
  return static_cast<double>(Probe(handle.get(), url).length);
}

int CurlDownloader::DownloadFile(const std::string& url, const std::wstring& path, void* owner,
                                 ProgressFunction progress, int64_t max_size,
                                 std::wstring* md5_upper, std::wstring* sha256) {
  resume_byte_ = 0;
  if (md5_upper != nullptr) md5_upper->clear();
  if (sha256 != nullptr) sha256->clear();
  if (stop_) {
    log_transfer_error(CURLE_ABORTED_BY_CALLBACK);
    return CURLE_ABORTED_BY_CALLBACK;
  }
  // libcurl refuses every other protocol as well; said here, before any file is made, the refusal
  // is reported as what it is.
  if (!starts_with_no_case(url, "https://")) {
    KX_LOG(LOG_LEVEL_ERROR, "only https is fetched, refused[%s]", log_excerpt(url).c_str());
    log_transfer_error(CURLE_UNSUPPORTED_PROTOCOL);
    return CURLE_UNSUPPORTED_PROTOCOL;
  }
  // The probe and the transfer share one connection.
  const kx_common::net::HandleLease handle;
  if (!handle) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_init error");
    return kSetupFailed;
  }
  const int64_t limit = max_size < 0 ? kNoLimit : max_size;
  const bool digest = md5_upper != nullptr || sha256 != nullptr;
  digest_.HashSha256(sha256 != nullptr);
  PartFile part(path, limit, digest ? &digest_ : nullptr);
  if (!part.Open()) return kSetupFailed;
  // Only a part to resume needs the remote file's size and version before the transfer; for a
  // whole file the answer to the GET says both, and a missing size ends it before its body.
  Remote remote;
  int64_t start = 0;
  if (part.MayResume()) {
    remote = Probe(handle.get(), url);
    if (remote.status >= 400) {
      // Its length and validator are an error page's: the GET from byte 0 says what the file is.
      remote = Remote();
      if (!part.Restart()) return kSetupFailed;
    } else {
      if (const int refused = CheckAnnounced(remote.length, limit); refused != CURLE_OK) {
        return refused;
      }
      start = part.Resume(remote.length, remote.validator);
      if (start < 0) return kSetupFailed;
    }
  }
  int result = Transfer(handle.get(), url, part, start, remote, limit, owner, progress);
  if (start > 0 && resume_refused(handle.get(), result)) {
    KX_LOG(LOG_LEVEL_WARN, "resume refused (%d), starting again from byte 0", result);
    result = part.Restart() ? Transfer(handle.get(), url, part, 0, remote, limit, owner, progress)
                            : kSetupFailed;
  }
  if (result == kNoLength || (result != CURLE_OK && !part.MayResume() && !answered(handle.get()))) {
    // As the probe would have: no answer or no size sets nothing up.
    part.Discard();
    return CheckAnnounced(-1, limit);
  }
  if (!part.MayResume()) {
    curl_off_t length = -1;
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    file_length_ = static_cast<double>(length);
    remote.validator = resume_validator(handle.get());
  }
  // A failed write may only show when the buffered tail is flushed.
  if (!part.Close() && result == CURLE_OK) result = CURLE_WRITE_ERROR;
  if (result == CURLE_OK) {
    if (!part.Complete()) {
      KX_LOG(LOG_LEVEL_ERROR, "the finished part could not take its name");
      result = CURLE_WRITE_ERROR;
    } else if (digest) {
      const std::wstring md5 = digest_.Finish(sha256);
      if (md5_upper != nullptr) *md5_upper = md5;
    }
  } else {
    part.Keep(remote.validator);
  }
  return result;
}

int CurlDownloader::CheckAnnounced(int64_t length, int64_t limit) {
  file_length_ = static_cast<double>(length);
  if (length < 0) {
    if (stop_) return CURLE_ABORTED_BY_CALLBACK;  // the request was stopped and has said so
    KX_LOG(LOG_LEVEL_ERROR, "getDownloadFileLength error");
    return kSetupFailed;
  }
  if (length > limit) {
    KX_LOG(LOG_LEVEL_ERROR, "announced length %lld above the expected %lld",
           static_cast<long long>(length), static_cast<long long>(limit));
    return CURLE_FILESIZE_EXCEEDED;
  }
  return CURLE_OK;
}

int CurlDownloader::Transfer(CURL* handle, const std::string& url, PartFile& part, int64_t start,
                             const Remote& remote, int64_t limit, void* owner,
                             ProgressFunction progress) {
  resume_byte_ = start;
  ProgressContext context{owner, this, handle, progress};
  OptionStatus status;
  status |= SetCommonOptions(handle, url, OnProgress, &context);
  status |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &PartFile::Write);
  status |= curl_easy_setopt(handle, CURLOPT_WRITEDATA, &part);
  status |= curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  if (limit != kNoLimit) {
    status |= curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  }
  kx_common::net::CurlList if_range;
  if (start > 0) {
    KX_LOG(LOG_LEVEL_ERROR, "resume_byte_ = %lld", static_cast<long long>(start));
    status |= curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(start));
    // Should the file have changed since the part was written, the server sends all of it.
    if_range.reset(curl_slist_append(nullptr, ("If-Range: " + remote.validator).c_str()));
    status |= if_range ? curl_easy_setopt(handle, CURLOPT_HTTPHEADER, if_range.get())
                       : CURLE_OUT_OF_MEMORY;
  }

  LengthCheck length_check;
  if (remote.length < 0) {
    status |= curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &LengthCheck::OnHeader);
    status |= curl_easy_setopt(handle, CURLOPT_HEADERDATA, &length_check);
  }

  int result = kSetupFailed;
  if (status.get() == CURLE_OK) {
    result = curl_easy_perform(handle);
    if (length_check.missing) return kNoLength;
    if (part.OverLimit()) result = CURLE_FILESIZE_EXCEEDED;
    // The size limit fires on an error page's length before libcurl looks at the status.
    if (result == CURLE_FILESIZE_EXCEEDED && http_status(handle) >= 400) {
      result = CURLE_HTTP_RETURNED_ERROR;
    }
    if (result != CURLE_OK) {
      log_transfer_error(result);
      if (result == CURLE_HTTP_RETURNED_ERROR) {
        KX_LOG(LOG_LEVEL_ERROR, "HTTP error code:%d", static_cast<int>(http_status(handle)));
      }
    }
  }
  return result;
}
