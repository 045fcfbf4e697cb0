/*
 * Builds the readable log lines for requests to a fixed list of service interfaces and for their
 * answers. InitTables expands the constant arrays into lookup maps keyed by full URL, result
 * number and step number; until it has run the maps are empty, so the hooks write nothing.
 * CurlReqEvent and CurlRspEvent log what RequestLine and ResponseLine return, an empty string
 * meaning no entry. The request side looks the URL up in kinds_, the answer side in descriptions_.
 */
#include "kx_common/log/event_log.h"

#include <string_view>

#include "kx_common/log/logger.h"
#include "kx_common/net/json_text.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"

namespace {

// The kind decides which JSON fields Detail reads: login_result for 2, result_ext for 4, step and
// time for 5. For a plain interface the body is not parsed at all.
constexpr int kKindPlain = 1;
constexpr int kKindLoginResult = 2;
constexpr int kKindLoginStep = 4;
constexpr int kKindLoginTime = 5;

struct Interface {
  // Has no leading slash and is appended to the base URL as it stands, so a separator has to come
  // from the end of the base.
  const char* path;
  const char* description;  // "" for an interface that is only counted, never described
  int kind;
};

// An entry with an empty description goes into kinds_ but not into descriptions_: its requests are
// logged with empty parentheses, its answers not at all.
constexpr Interface kInterfaces[] = {
    {"sgame/defense/notifyStatus", "通知防护状态", kKindPlain},
    {"sgame/defense/heartBeat", "", kKindPlain},
    {"sgame/defense/findDefenseGlobal", "查询全局防护配置", kKindPlain},
    {"sgame/defense/notifyLoginResult", "通知登录结果", kKindLoginResult},
    {"sgame/defense/notifyLoginStep", "通知登录步骤", kKindLoginStep},
    {"sgame/defense/reportLoginTime", "上报登录耗时", kKindLoginTime},
    {"sgame/defense/exchangeAccount", "切换账号", kKindPlain},
    {"sgame/defense/getOrderData", "获取订单数据", kKindPlain},
    {"rk-defense/defenseSession/getSessionId", "获取防护会话", kKindPlain},
    {"rk-defense/defenseSession/heartBeat", "防护会话心跳", kKindPlain},
    {"rk-defense/defenseSession/closeSession", "关闭防护会话", kKindPlain},
    {"rk-defense/defenseGameRule/findDefenseGameRuleByTime", "按时间查询游戏规则", kKindPlain},
    {"rk-defense/defenseReport/reportAny", "通用上报", kKindPlain},
    {"rk-defense/defenseReport/kxUserInfoOperator", "用户信息操作", kKindPlain},
    {"rk-defense/defenseReport/complaint", "投诉", kKindPlain},
};

// Result numbers of login_result and result_ext, by range; the number is part of the text so
// that two results of one range stay apart in the log.
struct ResultRange {
  // Both ends are inclusive; a single number has first equal to last.
  int first;
  int last;
  const char* text;
};

// Numbers in the gaps, such as 103 or 407, get no text, and their request line then shows the
// parameters alone. Ranges must not overlap, because the later one would overwrite the text of the
// earlier.
constexpr ResultRange kResultRanges[] = {
    {-1, -1, "初始状态"},       {0, 0, "成功"},
    {1, 18, "登录失败"},        {100, 102, "账号校验失败"},
    {104, 116, "账号校验失败"}, {200, 241, "服务端拒绝"},
    {400, 406, "请求错误"},     {408, 412, "请求错误"},
    {1001, 1005, "客户端异常"}, {2000, 2003, "游戏进程异常"},
    {3000, 3003, "防护异常"},
};

constexpr std::pair<int, const char*> kStepNames[] = {
    {1001, "启动游戏"}, {1002, "打开登录窗口"}, {1003, "填写账号"},
    {1004, "提交登录"}, {1005, "等待登录结果"}, {1006, "进入游戏"},
};

// Keeps what follows the last slash, so ".../sgame/defense/heartBeat" becomes "heartBeat". Two
// services share that name, and only the description tells their lines apart.
std::string interface_name(std::string_view url) {
  const size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// Constructing a std::string from a null pointer is undefined, so null becomes an empty text
// first.
std::string text_of(const char* text) {
  return text != nullptr ? text : "";
}

// The tables and formats are ANSI texts; a line that does not convert (a garbled parameter text)
// is written as it is rather than dropped.
std::string line_to_utf8(const std::string& line) {
  std::string converted = kx_common::other_helper::ansi_to_utf8(line);
  return converted.empty() ? line : converted;
}

// A null key and an empty one both mean that the text is not enciphered.
bool has_key(const char* log_key) {
  return log_key != nullptr && log_key[0] != '\0';
}

}  // namespace

EventLog& EventLog::Instance() {
  // Never deleted, so no destructor pulls the tables away from a thread that is still in a hook
  // while the process exits.
  static EventLog* instance = new EventLog();  // lives until the process ends
  return *instance;
}

void EventLog::InitTables() {
  using kx_common::other_helper::string_format;
  const std::string base = ServiceConfig::Instance().BaseUrl(0);
  // Clearing lets a repeated call drop the keys of a former base URL. The maps have no lock, so no
  // hook may run on another thread during the refill.
  descriptions_.clear();
  kinds_.clear();
  for (const Interface& entry : kInterfaces) {
    kinds_[base + entry.path] = entry.kind;
    if (entry.description[0] != '\0') descriptions_[base + entry.path] = entry.description;
  }
  result_texts_.clear();
  for (const ResultRange& range : kResultRanges) {
    for (int number = range.first; number <= range.last; ++number) {
      // The lone 0 keeps its bare text "成功", while 101 out of 100 to 102 becomes "账号校验失败(101)".
      result_texts_[number] =
          range.first == range.last ? range.text : string_format("%s(%d)", range.text, number);
    }
  }
  step_names_.clear();
  for (const auto& [number, name] : kStepNames) step_names_[number] = name;
}

std::string EventLog::Detail(int kind, const std::string& parameters) const {
  using kx_common::net::json_int;
  if (kind != kKindLoginResult && kind != kKindLoginStep && kind != kKindLoginTime) return {};
  Json::Value root;
  // A body that is not a JSON object only costs the detail; RequestLine still logs the parameters.
  if (!kx_common::net::parse_json(parameters, root) || !root.isObject()) return {};
  if (kind == kKindLoginTime) {
    const int step = json_int(root, "step");
    const auto name = step_names_.find(step);
    // An unknown step falls back to its number: step 1004 with time 350 gives "提交登录耗时:350", step
    // 1010 gives "1010耗时:350".
    const std::string step_text = name != step_names_.end() ? name->second : std::to_string(step);
    return kx_common::other_helper::string_format("%s耗时:%d", step_text.c_str(),
                                                  json_int(root, "time"));
  }
  const auto text =
      result_texts_.find(json_int(root, kind == kKindLoginResult ? "login_result" : "result_ext"));
  return text != result_texts_.end() ? text->second : std::string();
}

std::string EventLog::RequestLine(const char* url, const char* body, const char* log_key) const {
  using kx_common::other_helper::string_format;
  const std::string address = text_of(url);
  const auto kind = kinds_.find(address);
  if (kind == kinds_.end()) return {};
  const auto found = descriptions_.find(address);
  const std::string description = found != descriptions_.end() ? found->second : std::string();
  const std::string name = interface_name(address);
  // Deciphered before Detail is called, because Detail parses the parameters as JSON.
  const std::string parameters = has_key(log_key)
                                     ? kx_common::other_helper::decrypt_text(text_of(body), log_key)
                                     : text_of(body);
  const std::string detail = Detail(kind->second, parameters);
  const std::string line =
      detail.empty() ? string_format("[请求接口(%s):(%s)] 参数:%s", name.c_str(),
                                     description.c_str(), parameters.c_str())
                     : string_format("[请求接口(%s):(%s)] %s，参数:%s", name.c_str(),
                                     description.c_str(), detail.c_str(), parameters.c_str());
  return line_to_utf8(line);
}

std::string EventLog::ResponseLine(const char* url, const char* text, const char* log_key,
                                   int code) const {
  const std::string address = text_of(url);
  const auto found = descriptions_.find(address);
  if (found == descriptions_.end() || found->second.empty()) return {};
  std::string content = text_of(text);
  // The rfind at position 0 is a starts-with test: an answer that already begins with "{" is taken
  // as plain JSON and left alone even when a key is given.
  if (has_key(log_key) && content.rfind('{', 0) != 0) {
    content = kx_common::other_helper::decrypt_text(content, log_key);
  }
  std::string line = line_to_utf8(kx_common::other_helper::string_format(
      "[接口响应(%s):(%s)]curl错误码:%d", interface_name(address).c_str(), found->second.c_str(),
      code));
  // Only a failed transfer shows the content. It is appended after the conversion, so unlike the
  // request parameters it is not treated as ANSI text.
  if (code != 0) line += line_to_utf8("，内容: ") + content;
  return line;
}

void EventLog::CurlReqEvent(const char* url, const char* body, const char* log_key) {
  const std::string line = RequestLine(url, body, log_key);
  // The line goes in as an argument to "%s", never as the format, since URLs and bodies may
  // contain percent signs.
  if (!line.empty())
    KX_LOG_AT(LOG_LEVEL_INFO, "EventLog::CurlReqEvent", __LINE__, "%s", line.c_str());
}

void EventLog::CurlRspEvent(const char* url, const char* text, const char* log_key, int code) {
  const std::string line = ResponseLine(url, text, log_key, code);
  if (!line.empty())
    KX_LOG_AT(LOG_LEVEL_INFO, "EventLog::CurlRspEvent", __LINE__, "%s", line.c_str());
}
