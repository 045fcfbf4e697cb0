// EventLog: turns requests and responses of the catalogued defence and report services into
// readable log lines; every other URL is ignored. The tables are filled once by InitTables and
// only read afterwards, so the hooks run on any thread without a lock.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

class EventLog {
 public:
  static EventLog& Instance();

  // Fills the tables; URL keys use ServiceConfig's BaseUrl(0) as loaded at this moment.
  void InitTables();

  // Hooks around each transfer. log_key may be null; code is the libcurl result code.
  void CurlReqEvent(const char* url, const char* body, const char* log_key);
  void CurlRspEvent(const char* url, const char* text, const char* log_key, int code);

  // The lines the hooks write (UTF-8), "" when the URL is not catalogued.
  std::string RequestLine(const char* url, const char* body, const char* log_key) const;
  std::string ResponseLine(const char* url, const char* text, const char* log_key, int code) const;

 private:
  EventLog() = default;
  std::string Detail(int kind, const std::string& parameters) const;

  std::unordered_map<std::string, std::string> descriptions_;
  std::unordered_map<std::string, int> kinds_;
  std::map<int, std::string> result_texts_;
  std::map<int, std::string> step_names_;
};
