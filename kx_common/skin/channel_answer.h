// The answer of the channel package service, read apart from what the skin manager does with it.
#pragma once

#include <string>
#include <string_view>

namespace kx_common::skin {

struct ChannelAnswer {
  std::string update_url;
  std::string update_md5;
  std::string install_url;
  std::string install_md5;
  std::wstring shortcut_name;
  std::wstring tray_name;
};

enum class AnswerKind {
  kServed,     // "success" true with "retData": the members are filled
  kNotJson,    // not JSON, or longer than any real answer
  kNotServed,  // "success" missing or false
  kNoData,     // "retData" missing or null
  kMalformed,  // a member of an unexpected JSON type
};

// Members missing from "retData" read as empty; nothing is filled unless the answer is served.
AnswerKind read_channel_answer(std::string_view body, ChannelAnswer& answer);

}  // namespace kx_common::skin
