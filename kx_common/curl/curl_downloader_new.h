// CurlDownloader: one https URL into one file, through "<path>.part" that takes the destination's
// name only when the transfer succeeded. A partial file left by an earlier try is resumed from
// its size when it is shorter than the file and holds the same version of it (If-Range with the
// server's ETag or Last-Modified); otherwise, and when the server will not resume, the transfer
// starts again from byte 0. One transfer at a time; Stop may come from any thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kx_common/curl/digest_pipe.h"

namespace kx_common::curl {
class PartFile;
}

class CurlDownloader {
 public:
  // Called during a transfer with the whole file's size, the bytes present so far (both counting
  // the resumed part) and the average speed in bytes per second.
  using ProgressFunction = void (*)(void* owner, int64_t total, int64_t received, int64_t speed);

  // 0 on success; -999 when the transfer could not be set up (no announced size, no handle,
  // partial file not openable, an option refused); else libcurl's code (1 a URL other than
  // https, 22 HTTP status >= 400 whatever the size of its page, 28 time-out or stalled, 42
  // stopped, 23 write failed, 63 the file is larger than max_size, announced or arriving). progress
  // may be null. max_size is the most bytes the file may have (the update list's size), negative
  // for no limit; the partial file never grows past it. md5_upper, when given, receives the
  // upper-case hex MD5 of the file put in place, taken on a thread of its own as the bytes arrived
  // ("" when none was put in place); sha256, when given, its lower-case hex SHA-256 likewise.
  int DownloadFile(const std::string& url, const std::wstring& path, void* owner,
                   ProgressFunction progress, int64_t max_size = -1,
                   std::wstring* md5_upper = nullptr, std::wstring* sha256 = nullptr);
  // Size announced by a HEAD request; negative when none was announced or the request failed.
  double GetDownloadFileLength(const std::string& url);

  struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
  };
  // Takes the bytes of fetched ranges: Write for each piece as it arrives (at its offset in the
  // file), Done when a range is complete. False from either ends the fetch.
  class RangeSink {
   public:
    virtual bool Write(size_t range, uint64_t offset, const char* bytes, size_t size) = 0;
    virtual bool Done(size_t range) = 0;

   protected:
    ~RangeSink() = default;
  };
  // Fetches byte ranges of a file of file_size bytes at an https URL, each with a GET of one
  // range, kRangesInFlight at a time over connections of their own. Every answer must be 206
  // with exactly the range asked of a file of that size: any other (a 200 with the whole file
  // included) ends the fetch before its body is taken. 0 when every range arrived whole; else
  // libcurl's code: 33 an answer that is not the range asked, 23 the sink refused, 18 a range
  // cut short, 42 stopped, 28 stalled, 22 an HTTP error status. Nothing is logged. Progress
  // counts the bytes of all ranges.
  static constexpr int kRangesInFlight = 4;
  int FetchRanges(const std::string& url, uint64_t file_size, const std::vector<ByteRange>& ranges,
                  RangeSink& sink, void* owner, ProgressFunction progress);

  // Ends the running transfer at its next progress callback, and every later one, until
  // ClearStop. A stop requested between two files must not be lost, so DownloadFile does not
  // clear it; the engine clears it when it starts a new run, after joining the old worker.
  void Stop() { stop_ = true; }
  void ClearStop() { stop_ = false; }

  // A transfer slower than kStallFloorBytesPerSecond for this long ends with libcurl's time-out
  // code. The product keeps the default; tests shorten it.
  static constexpr long kStallFloorBytesPerSecond = 1024;
  void SetLowSpeedTime(long seconds) { low_speed_time_ = seconds; }

 private:
  // What the HEAD request says of the remote file.
  struct Remote {
    int64_t length = -1;
    std::string validator;  // strong ETag, else Last-Modified; "" when there is neither
    long status = 0;        // the HTTP status of the answer, 0 without one
  };
  struct ProgressContext;
  class RangeFetch;

  static int OnProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t,
                        curl_off_t);
  static int OnProbeProgress(void* downloader, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Resets the handle and sets what the probe and the transfer share: URL, https only and
  // verification, time limits and the stop check. Non-zero when an option was refused.
  CURLcode SetCommonOptions(CURL* handle, const std::string& url, curl_xferinfo_callback progress,
                            void* progress_data) const;
  Remote Probe(CURL* handle, const std::string& url);
  // Records the announced length: CURLE_OK when it is there and within the limit, else the
  // result of the download.
  int CheckAnnounced(int64_t length, int64_t limit);
  // One GET into the open part from byte `start`: the libcurl code, or -999 when it was not set
  // up.
  int Transfer(CURL* handle, const std::string& url, kx_common::curl::PartFile& part, int64_t start,
               const Remote& remote, int64_t limit, void* owner, ProgressFunction progress);

  double file_length_ = -1.0;
  int64_t resume_byte_ = -1;
  std::atomic<bool> stop_ = false;
  long low_speed_time_ = 60;
  kx_common::curl::DigestPipe digest_;
};
