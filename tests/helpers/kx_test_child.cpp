// A child program for the process tests. Ignores argv[0] and unknown arguments, so any command
// line can be tried on it, and by default stays alive until killed.
//   --exit              end at once
//   --print=N           write N bytes to standard output, then end
//   --hold-mutex=NAME   hold the named mutex (waiting while another process has it), stay alive
//   --try-mutex=NAME    try to hold the named mutex, report "held" or "exists", then end
//   --spawn-children=N  start N copies of itself, stay alive
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "host/path.h"
#include "host/process.h"
#include "host/text.h"

namespace {

void stay_alive() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--exit") return 0;
    if (arg.starts_with("--print=")) {
      const std::string bytes(std::strtoul(argv[i] + 8, nullptr, 10), 'x');
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      return 0;
    }
    if (arg.starts_with("--try-mutex=")) {
      const host::NamedMutex mutex(host::utf8_to_wide(arg.substr(arg.find('=') + 1)));
      std::printf("%s\n", mutex.Held() ? "held" : "exists");
      return 0;
    }
    if (arg.starts_with("--hold-mutex=")) {
      // A test that looks whether the name exists holds it for a moment itself; the holder waits
      // that moment out rather than lose the name to it.
      const std::wstring name = host::utf8_to_wide(arg.substr(arg.find('=') + 1));
      auto mutex = std::make_unique<host::NamedMutex>(name);
      while (!mutex->Held()) {
        mutex.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mutex = std::make_unique<host::NamedMutex>(name);
      }
      stay_alive();
    }
    if (arg.starts_with("--spawn-children=")) {
      const unsigned long count = std::strtoul(argv[i] + 17, nullptr, 10);
      for (unsigned long k = 0; k < count; ++k) {
        host::ProcessId id = 0;
        host::start_process(host::exe_path(), L"child", L"", id);
      }
      stay_alive();
    }
  }
  stay_alive();
}
