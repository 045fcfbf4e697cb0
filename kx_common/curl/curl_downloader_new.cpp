#include "kx_common/curl/curl_downloader_new.h"

#include <cstdio>
#include <memory>

#include "host/fs.h"
#include "host/path.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/curl_setup.h"

namespace {

constexpr int kSetupFailed = -999;
constexpr long kConnectTimeoutSeconds = 10;
// Larger receive blocks than libcurl's 16 KiB default: fewer callbacks and writes per file.
constexpr long kReceiveBufferBytes = 100 * 1024;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

size_t write_to_file(char* data, size_t size, size_t count, void* file) {
  const size_t written = std::fwrite(data, size, count, static_cast<FILE*>(file));
  return written == count ? size * count : written;
}

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

void log_transfer_error(CURLcode code) {
  KX_LOG(LOG_LEVEL_ERROR, "error:%d:%s", code, curl_easy_strerror(code));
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
  OptionStatus status;
  status |= curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  status |= kx_common::net::set_tls_verification(handle);
  status |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // A dead connection would otherwise keep the update waiting forever.
  status |= curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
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

double CurlDownloader::GetDownloadFileLength(const std::string& url) {
  const kx_common::net::CurlHandle handle(curl_easy_init());
  if (!handle) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_init error");
    return -1.0;
  }
  OptionStatus status;
  status |= SetCommonOptions(handle.get(), url, OnProbeProgress, this);
  status |= curl_easy_setopt(handle.get(), CURLOPT_HEADER, 1L);
  status |= curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
  status |= curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, discard);
  if (status.get() != CURLE_OK) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_setopt error");
    return -1.0;
  }
  const CURLcode code = curl_easy_perform(handle.get());
  if (code != CURLE_OK) {
    log_transfer_error(code);
    return -1.0;
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_getinfo error");
    return -1.0;
  }
  return static_cast<double>(length);
}

int CurlDownloader::DownloadFile(const std::string& url, const std::wstring& path, void* owner,
                                 ProgressFunction progress) {
  const std::wstring part = path + L".part";
  resume_byte_ = 0;
  if (stop_) {
    log_transfer_error(CURLE_ABORTED_BY_CALLBACK);
    return CURLE_ABORTED_BY_CALLBACK;
  }
  file_length_ = GetDownloadFileLength(url);
  if (file_length_ < 0) {
    if (stop_) return CURLE_ABORTED_BY_CALLBACK;  // the probe was stopped and has said so
    KX_LOG(LOG_LEVEL_ERROR, "getDownloadFileLength error");
    return kSetupFailed;
  }
  const kx_common::net::CurlHandle handle(curl_easy_init());
  if (!handle) {
    KX_LOG(LOG_LEVEL_ERROR, "curl_easy_init error");
    return kSetupFailed;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(host::native_path(part).c_str(), "ab+"));
  if (!file) return kSetupFailed;

  ProgressContext context{owner, this, handle.get(), progress};
  OptionStatus status;
  status |= SetCommonOptions(handle.get(), url, OnProgress, &context);
  status |= curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, write_to_file);
  status |= curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, file.get());
  status |= curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
  status |= curl_easy_setopt(handle.get(), CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  resume_byte_ = host::file_size(part);
  if (resume_byte_ > 0) {
    KX_LOG(LOG_LEVEL_ERROR, "resume_byte_ = %lld", static_cast<long long>(resume_byte_));
    status |= curl_easy_setopt(handle.get(), CURLOPT_RESUME_FROM_LARGE,
                               static_cast<curl_off_t>(resume_byte_));
  }

  int result = kSetupFailed;
  if (status.get() == CURLE_OK) {
    const CURLcode code = curl_easy_perform(handle.get());
    result = code;
    if (code != CURLE_OK) {
      log_transfer_error(code);
      if (code == CURLE_HTTP_RETURNED_ERROR) {
        long http_code = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &http_code);
        KX_LOG(LOG_LEVEL_ERROR, "HTTP error code:%d", static_cast<int>(http_code));
      }
    }
  }
  // A failed write may only show when the buffered tail is flushed.
  if (std::fclose(file.release()) != 0 && result == 0) result = CURLE_WRITE_ERROR;
  if (result == 0) host::rename_replace(part, path);
  return result;
}
