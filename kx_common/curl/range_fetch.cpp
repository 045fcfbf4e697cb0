// CurlDownloader::FetchRanges: byte ranges of one file over a few connections at once, so that
// many small ranges do not each wait for the answer to the one before.
#include <charconv>
#include <chrono>
#include <memory>
#include <string_view>

#include "kx_common/curl/curl_downloader_new.h"
#include "kx_common/net/curl_setup.h"

namespace {

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The longest single wait. Without traffic the loop in Run still returns to curl_multi_perform
// about ten times a second, and it is from there that libcurl calls OnProgress, which looks at
// stop_.
constexpr int kPollMilliseconds = 100;

// "bytes FIRST-LAST/SIZE" naming exactly this range of a file of this size.
bool IsContentRange(std::string_view value, uint64_t first, uint64_t last, uint64_t size) {
  constexpr std::string_view kUnit = "bytes ";
  if (!value.starts_with(kUnit)) return false;
  value.remove_prefix(kUnit.size());
  uint64_t numbers[3] = {};
  // The third separator is never compared: after the size the value must simply end. For first
  // 100, last 199 and size 1000, "bytes 100-199/1000" passes; a size of "*" is not a number and
  // fails.
  const char separators[3] = {'-', '/', '\0'};
  const char* at = value.data();
  const char* end = value.data() + value.size();
  for (int i = 0; i < 3; ++i) {
    const auto [next, ec] = std::from_chars(at, end, numbers[i]);
    if (ec != std::errc() || (i < 2 && (next == end || *next != separators[i]))) return false;
    at = i < 2 ? next + 1 : next;
  }
  return at == end && numbers[0] == first && numbers[1] == last && numbers[2] == size;
}

}  // namespace

// One fetch: the ranges still to start, a transfer handle per connection, what has arrived.
class CurlDownloader::RangeFetch {
 public:
  RangeFetch(CurlDownloader& downloader, const std::string& url, uint64_t file_size,
             const std::vector<ByteRange>& ranges, RangeSink& sink, void* owner,
             ProgressFunction progress)
      : downloader_(downloader),
        url_(url),
        file_size_(file_size),
        ranges_(ranges),
        sink_(sink),
        owner_(owner),
        progress_(progress),
        start_(std::chrono::steady_clock::now()) {
    for (const ByteRange& range : ranges) total_ += range.length;
  }

  // Returns a CURLcode or kSetupFailedCode. The first failure stays in result: no range is started
  // after it and the loop ends. With no ranges at all, active_ stays 0 and the answer is CURLE_OK
  // without a request.
  int Run() {
    multi_.reset(curl_multi_init());
    if (!multi_) return kSetupFailedCode;
    int result = CURLE_OK;
    for (Slot& slot : slots_) {
      if (result == CURLE_OK && next_ < ranges_.size()) result = Start(slot);
    }
    while (result == CURLE_OK && active_ > 0) {
      int running = 0;
      if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) result = kSetupFailedCode;
      int queued = 0;
      // A message is no longer valid once its handle leaves the multi handle, so Finish gets the
      // handle and the code by value. After a failure the queue is still emptied, but nothing more
      // is finished.
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (result == CURLE_OK && message->msg == CURLMSG_DONE) {
          result = Finish(message->easy_handle, message->data.result);
        }
      }
      if (result == CURLE_OK && active_ > 0) {
        curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
      }
    }
    // After a failure other transfers may still be attached; they have to leave the multi handle
    // before their own handles are freed.
    for (Slot& slot : slots_) {
      if (slot.busy) curl_multi_remove_handle(multi_.get(), slot.handle.get());
    }
    return result;
  }

 private:
  static constexpr int kSetupFailedCode = -999;

  struct Slot {
    RangeFetch* fetch = nullptr;
    kx_common::net::CurlHandle handle;
    size_t range = 0;
    uint64_t received = 0;
    bool busy = false;
    bool checked = false;   // the answer was looked at
    bool refused = false;   // not the range asked
    bool rejected = false;  // the sink said no
  };

  int Start(Slot& slot) {
    if (!slot.handle) slot.handle.reset(curl_easy_init());
    if (!slot.handle) return kSetupFailedCode;
    slot.fetch = this;
    slot.range = next_++;
    slot.received = 0;
    slot.checked = slot.refused = slot.rejected = false;
    const ByteRange& range = ranges_[slot.range];
    // The last byte is inclusive: offset 100 and length 50 ask for "100-149". A length of 0 has no
    // such form and is turned down below, before the transfer is added. libcurl copies the string,
    // so it may be local.
    const std::string asked =
        std::to_string(range.offset) + "-" + std::to_string(range.offset + range.length - 1);
    CURL* handle = slot.handle.get();
    CURLcode status = downloader_.SetCommonOptions(handle, url_, &OnProgress, &downloader_);
    const auto set = [&](CURLoption option, auto value) {
      if (status == CURLE_OK) status = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_WRITEFUNCTION, &OnWrite);
    set(CURLOPT_WRITEDATA, &slot);
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_RANGE, asked.c_str());
    if (status != CURLE_OK || range.length == 0 ||
        curl_multi_add_handle(multi_.get(), handle) != CURLM_OK) {
      return kSetupFailedCode;
    }
    // Set only once the multi handle has the transfer, since Run removes the handle of a busy slot
    // from it.
    slot.busy = true;
    ++active_;
    return CURLE_OK;
  }

  // Whether the answer is the range asked: looked at with its first bytes and at its end.
  bool IsAskedRange(Slot& slot) {
    if (slot.checked) return !slot.refused;
    slot.checked = true;
    const ByteRange& range = ranges_[slot.range];
    long status = 0;
    curl_header* header = nullptr;
    CURL* handle = slot.handle.get();
    // A server that ignores the range answers 200 with the whole file, whose bytes do not belong
    // at the range's offset. The order matters: header is set only when curl_easy_header succeeds.
    // Request -1 is the last one, after any redirects.
    slot.refused =
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 206 ||
        curl_easy_header(handle, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        !IsContentRange(header->value, range.offset, range.offset + range.length - 1, file_size_);
    return !slot.refused;
  }

  int Finish(CURL* handle, CURLcode code) {
    Slot* slot = nullptr;
    for (Slot& s : slots_) {
      if (s.busy && s.handle.get() == handle) slot = &s;
    }
    if (slot == nullptr) return kSetupFailedCode;
    // A finished handle must be removed before Start can add it again for the next range.
    curl_multi_remove_handle(multi_.get(), handle);
    slot->busy = false;
    --active_;
    // OnWrite stops a transfer by returning 0, which libcurl reports as a write error whatever the
    // cause, so the flags are asked before code. An answer without a body never reached OnWrite
    // and is checked here.
    if (slot->rejected) return CURLE_WRITE_ERROR;
    if (slot->refused || (code == CURLE_OK && !IsAskedRange(*slot))) return CURLE_RANGE_ERROR;
    if (code != CURLE_OK) return code;
    if (slot->received != ranges_[slot->range].length) return CURLE_PARTIAL_FILE;
    if (!sink_.Done(slot->range)) return CURLE_WRITE_ERROR;
    return next_ < ranges_.size() ? Start(*slot) : CURLE_OK;
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* slot_pointer) {
    Slot& slot = *static_cast<Slot*>(slot_pointer);
    RangeFetch& fetch = *slot.fetch;
    const size_t bytes = size * count;
    const ByteRange& range = fetch.ranges_[slot.range];
    if (!fetch.IsAskedRange(slot)) return 0;
    // received never exceeds the length, so the subtraction cannot wrap. With 900 of 1000 bytes
    // in, a block of 200 is more than the 100 left, and the answer is refused.
    if (bytes > range.length - slot.received) {
      slot.refused = true;
      return 0;
    }
    if (!fetch.sink_.Write(slot.range, range.offset + slot.received, data, bytes)) {
      slot.rejected = true;
      return 0;
    }
    slot.received += bytes;
    fetch.received_ += bytes;
    try {
      fetch.Report();
    } catch (...) {
      slot.rejected = true;  // nothing may unwind through libcurl
      return 0;
    }
    return bytes;
  }

  static int OnProgress(void* downloader, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const CurlDownloader*>(downloader)->stop_ ? 1 : 0;
  }

  void Report() const {
    if (progress_ == nullptr) return;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start_;
    // The average since the fetch began, over all ranges, not the current rate.
    const double speed = seconds.count() > 0 ? static_cast<double>(received_) / seconds.count() : 0;
    progress_(owner_, static_cast<int64_t>(total_), static_cast<int64_t>(received_),
              static_cast<int64_t>(speed));
  }

  CurlDownloader& downloader_;
  const std::string& url_;
  uint64_t file_size_;
  const std::vector<ByteRange>& ranges_;
  RangeSink& sink_;
  void* owner_;
  ProgressFunction progress_;
  std::chrono::steady_clock::time_point start_;
  // Declared before slots_ and so destroyed after it: the easy handles are freed first, the multi
  // handle last.
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  Slot slots_[kRangesInFlight];
  size_t next_ = 0;
  int active_ = 0;
  uint64_t total_ = 0;
  uint64_t received_ = 0;
};

int CurlDownloader::FetchRanges(const std::string& url, uint64_t file_size,
                                const std::vector<ByteRange>& ranges, RangeSink& sink, void* owner,
                                ProgressFunction progress) {
  if (stop_) return CURLE_ABORTED_BY_CALLBACK;
  try {
    return RangeFetch(*this, url, file_size, ranges, sink, owner, progress).Run();
  } catch (...) {
    return -999;  // no memory for the handles: nothing was set up
  }
}
