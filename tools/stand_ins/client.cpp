// Stand-in main client: records how it was started, then stays alive like the real client.
// Each start appends its whole argv (argv[0] included) as one JSON array line to
// "client_argv.jsonl" beside the executable. It lives for the milliseconds given in
// "client_lifetime_ms" beside the executable, or until killed when that file is missing.
#include <json/json.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "host/fs.h"
#include "host/path.h"

int main(int argc, char** argv) {
  Json::Value args(Json::arrayValue);
  for (int i = 0; i < argc; ++i) args.append(argv[i]);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  std::string line = Json::writeString(writer, args) + "\n";

  const std::wstring dir = host::exe_dir();
  std::ofstream(host::native_path(host::join(dir, L"client_argv.jsonl")), std::ios::app) << line;

  std::string lifetime;
  if (host::read_file(host::join(dir, L"client_lifetime_ms"), lifetime)) {
    long ms = std::strtol(lifetime.c_str(), nullptr, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
