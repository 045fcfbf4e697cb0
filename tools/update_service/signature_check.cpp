/*
 * Decides whether a request's headers carry a valid signature, and returns an empty string when
 * they do or the reason when they don't. Presence and identity come first, then the time stamp,
 * and the MD5 last, so the reason names the first check that failed.
 */
#include "signature_check.h"

#include <charconv>
#include <utility>

#include "kx_common/other/other.h"

namespace update_service {

SignatureCheck::SignatureCheck(std::string app_id, std::string busi_type, std::string secret,
                               int64_t window_ms)
    : app_id_(std::move(app_id)),
      busi_type_(std::move(busi_type)),
      secret_(std::move(secret)),
      window_ms_(window_ms) {}

std::string SignatureCheck::Check(const HeaderLookup& header, int64_t now_ms) const {
  for (const char* name : {"reqChannel", "appId", "busiType", "timeStamp", "sign"}) {
    if (header(name).empty()) return std::string("missing header ") + name;
  }
  const std::string req_channel = header("reqChannel");
  if (req_channel != "3") return "reqChannel is " + req_channel + ", expected 3";
  if (header("appId") != app_id_) return "unknown appId " + header("appId");
  if (header("busiType") != busi_type_) return "unknown busiType " + header("busiType");

  const std::string stamp = header("timeStamp");
  int64_t stamp_ms = 0;
  auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), stamp_ms);
  if (ec != std::errc() || end != stamp.data() + stamp.size() || stamp_ms < 0) {
    return "timeStamp " + stamp + " is not a number of milliseconds";
  }
  // Both times are non-negative here, so the subtraction cannot overflow. The stamp may be early
  // or late: with a window of 300000, a difference of 300000 passes and 300001 fails.
  const int64_t skew = now_ms > stamp_ms ? now_ms - stamp_ms : stamp_ms - now_ms;
  if (skew > window_ms_) {
    return "timeStamp " + stamp + " is " + std::to_string(skew) + " ms away from the server clock";
  }

  // The stamp goes in exactly as sent, not as the parsed number, so leading zeros change the sum.
  const std::string signed_text = req_channel + secret_ + stamp;
  const std::string expected = kx_common::other_helper::to_lower(
      kx_common::other_helper::md5_hex(signed_text.c_str()).c_str());
  // The comparison is exact, so the client must send the digest in lower case.
  if (header("sign") != expected) return "sign does not match";
  return {};
}

}  // namespace update_service
