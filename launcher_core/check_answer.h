// The answer of the update-check service.
#pragma once

#include <string>
#include <string_view>

namespace launcher_core {

// The members of "retData"; missing ones, or ones of another JSON type, read as 0 or empty.
struct CheckAnswer {
  int version = 0;
  std::string meta_xml;
  int is_update = 0;
  std::string content;
};

// False when the body is not JSON, or longer than any real answer (kx_common/net/body_limits.h).
bool read_check_answer(std::string_view body, CheckAnswer& answer);

}  // namespace launcher_core
