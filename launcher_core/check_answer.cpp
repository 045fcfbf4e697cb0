/*
 * Reads the body of an update-check answer into a CheckAnswer. The answer is reset and the size
 * checked before parsing, so a failure leaves the default values.
 */
#include "launcher_core/check_answer.h"

#include "kx_common/net/body_limits.h"
#include "kx_common/net/json_text.h"
#include "launcher_core/json_members.h"

namespace launcher_core {

bool read_check_answer(std::string_view body, CheckAnswer& answer) {
  answer = CheckAnswer();
  Json::Value root;
  if (body.size() > kx_common::net::kMaxAnswerBytes || !kx_common::net::parse_json(body, root)) {
    return false;
  }
  // JSON without "retData" still returns true, with 0 and empty members.
  const Json::Value& data = object_member(root, "retData");
  answer.version = int_member(data, "version");
  answer.meta_xml = string_member(data, "metaXml");
  answer.is_update = int_member(data, "isUpdate");
  answer.content = string_member(data, "content");
  return true;
}

}  // namespace launcher_core
