#include "helper_launcher/relaunch_text.h"

#include <json/json.h>

#include "host/process.h"
#include "host/text.h"
#include "kx_build_settings.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/json_text.h"
#include "kx_common/other/other.h"
#include "launcher_core/json_members.h"

namespace oh = kx_common::other_helper;

namespace {

// The text is two hexadecimal digits a byte of JSON.
constexpr size_t kMaxJsonBytes = host::kMaxCommandLineUnits / 2;
constexpr char kCutMark[] = "…";

std::string CompactJson(const RelaunchText& text) {
  Json::Value root(Json::objectValue);
  root["xml_url"] = text.xml_url;
  root["update_content"] = text.update_content;
  root["is_gray_update"] = text.is_gray_update;
  root["update_type"] = text.update_type;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, root) + "\n";
}

}  // namespace

std::wstring encode_relaunch_text(const RelaunchText& text) {
  std::string json = CompactJson(text);
  RelaunchText kept = text;
  const auto json_with = [&](size_t length) {
    kept.update_content = std::string(host::utf8_prefix(text.update_content, length)) + kCutMark;
    return CompactJson(kept);
  };
  // Without any notes it would not fit either: the text stays whole, and the hand-over is refused.
  if (json.size() > kMaxJsonBytes && !text.update_content.empty() &&
      json_with(0).size() <= kMaxJsonBytes) {
    // The longest beginning of the notes that fits; escapes make the JSON grow unevenly.
    size_t low = 0;
    size_t high = text.update_content.size();
    while (low < high) {
      const size_t middle = low + (high - low + 1) / 2;
      if (json_with(middle).size() <= kMaxJsonBytes) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    // A line cut in two reads as a different note: the cut falls after the last whole line.
    const size_t line_end = text.update_content.rfind('\n', low == 0 ? 0 : low - 1);
    if (low > 0 && line_end != std::string::npos) low = line_end + 1;
    json = json_with(low);
    KX_LOG(LOG_LEVEL_INFO, "release notes cut to %zu of %zu bytes for the updater copy",
           kept.update_content.size(), text.update_content.size());
  }
  return oh::ansi_to_wide(oh::encrypt_text(json, kx_build::kCmdLineKey));
}

bool read_relaunch_json(std::string_view json, RelaunchText& text) {
  text = RelaunchText();
  Json::Value root;
  if (!kx_common::net::parse_json(json, root) || !root.isObject()) return false;
  text.xml_url = launcher_core::string_member(root, "xml_url");
  text.update_content = launcher_core::string_member(root, "update_content");
  text.update_type = launcher_core::int_member(root, "update_type");
  return true;
}
