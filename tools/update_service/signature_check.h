// The check the vendor's API services make on the signed header block of every request: the
// caller's identity, request channel 3, a recent time stamp and sign = lower-case MD5 of
// reqChannel + secret + timeStamp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace update_service {

class SignatureCheck {
 public:
  // Looks a request header up by name; "" when the request has none.
  using HeaderLookup = std::function<std::string(const std::string& name)>;

  SignatureCheck(std::string app_id, std::string busi_type, std::string secret, int64_t window_ms);

  // "" when the block is good, else why it was refused (never a secret or an expected sign).
  std::string Check(const HeaderLookup& header, int64_t now_ms) const;

 private:
  std::string app_id_;
  std::string busi_type_;
  std::string secret_;
  int64_t window_ms_;
};

}  // namespace update_service
