// Command line of update_service.
#pragma once

#include <cstdint>
#include <string>

namespace update_service {

struct Options {
  int port = 0;  // 0: the system picks a free port
  // Clear text instead of TLS: only for showing that clients refuse it.
  bool plain_http = false;
  std::string port_file;
  std::string cert;
  std::string key;
  std::string root;
  std::string log;
  std::string faults;
  // Identity and secret that every API request must be signed with.
  std::string app_id;
  std::string busi_type;
  std::string secret;
  int64_t time_window_ms = 300000;
  // Bits per second of the one line all answers share (0: no limit).
  int64_t rate_limit_bits = 0;
  // The service ends when this process has gone (0: never), so a test that dies leaves none behind.
  uint32_t parent_pid = 0;
};

extern const char kUsage[];

// Fills options from argv; on a bad command line returns false with a message in error.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

}  // namespace update_service
