/*
 * Turns the body of a channel package answer into a ChannelAnswer and the kind of answer it was.
 * The output is cleared and the size checked before parsing; read_members then reads the parsed
 * tree, and its conversion exceptions become kMalformed.
 */
#include "kx_common/skin/channel_answer.h"

#include <json/json.h>

#include <exception>

#include "kx_common/net/body_limits.h"
#include "kx_common/net/json_text.h"
#include "kx_common/other/other.h"

namespace kx_common::skin {

namespace {

// JsonCpp throws on a member it cannot convert.
AnswerKind read_members(const Json::Value& root, ChannelAnswer& answer) {
  // A null "success" reads as false, but a text such as "true" cannot be converted and throws.
  if (!root.isMember("success") || !root["success"].asBool()) return AnswerKind::kNotServed;
  if (!root.isMember("retData") || root["retData"].isNull()) return AnswerKind::kNoData;
  const Json::Value& data = root["retData"];
  // Filled apart and moved over at the end, so a member that throws halfway leaves the caller's
  // answer empty.
  ChannelAnswer read;
  read.update_url = data.get("updateBagPath", "").asString();
  read.update_md5 = data.get("updateBagMd5", "").asString();
  read.install_url = data.get("installUninstallBagPath", "").asString();
  read.install_md5 = data.get("installUninstallBagMd5", "").asString();
  read.shortcut_name = other_helper::utf8_to_wide(data.get("shortcutName", "").asString());
  read.tray_name = other_helper::utf8_to_wide(data.get("trayName", "").asString());
  answer = std::move(read);
  return AnswerKind::kServed;
}

}  // namespace

AnswerKind read_channel_answer(std::string_view body, ChannelAnswer& answer) {
  answer = ChannelAnswer();
  Json::Value root;
  if (body.size() > net::kMaxAnswerBytes || !net::parse_json(body, root)) {
    return AnswerKind::kNotJson;
  }
  try {
    return read_members(root, answer);
  } catch (const std::exception&) {
    return AnswerKind::kMalformed;
  }
}

}  // namespace kx_common::skin
