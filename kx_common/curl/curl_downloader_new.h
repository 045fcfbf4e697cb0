// CurlDownloader: one URL into one file, through "<path>.part" that takes the destination's name
// only when the transfer succeeded. A partial file left by an earlier try is resumed from its
// size. One transfer at a time; Stop may come from any thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <string>

class CurlDownloader {
 public:
  // Called during a transfer with the whole file's size, the bytes present so far (both counting
  // the resumed part) and the average speed in bytes per second.
  using ProgressFunction = void (*)(void* owner, int64_t total, int64_t received, int64_t speed);

  // 0 on success; -999 when the transfer could not be set up (no announced size, no handle,
  // partial file not openable, an option refused); else libcurl's code (22 HTTP status >= 400,
  // 28 time-out or stalled, 42 stopped, 23 write failed). progress may be null.
  int DownloadFile(const std::string& url, const std::wstring& path, void* owner,
                   ProgressFunction progress);
  // Size announced by a HEAD request; negative when none was announced or the request failed.
  double GetDownloadFileLength(const std::string& url);

  // Ends the running transfer at its next progress callback, and every later one, until
  // ClearStop. A stop requested between two files must not be lost, so DownloadFile does not
  // clear it; the engine clears it when it starts a new run, after joining the old worker.
  void Stop() { stop_ = true; }
  void ClearStop() { stop_ = false; }

  // A transfer slower than 1 byte/s for this long ends with libcurl's time-out code.
  void SetLowSpeedTime(long seconds) { low_speed_time_ = seconds; }

 private:
  struct ProgressContext;
  static int OnProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t,
                        curl_off_t);
  static int OnProbeProgress(void* downloader, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Options shared by the probe and the transfer: URL, verification, time limits and the stop
  // check. Non-zero when one was refused.
  CURLcode SetCommonOptions(CURL* handle, const std::string& url, curl_xferinfo_callback progress,
                            void* progress_data) const;

  double file_length_ = -1.0;
  int64_t resume_byte_ = -1;
  std::atomic<bool> stop_ = false;
  long low_speed_time_ = 60;
};
