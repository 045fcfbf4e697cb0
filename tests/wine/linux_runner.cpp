// Runs Linux programs for the Windows suites, which run under Wine and cannot start them: the
// update service, publish, the fixture scripts, lnkinfo. A test writes a request into the spool
// folder; the runner carries it out and writes the reply beside it.
//
//   linux_runner start <spool>   runs in the background once it answers (returns then)
//   linux_runner stop <spool>    ends it, and every program it started
//
// A request is a file "<name>.request" holding one JSON object, taken once it is whole:
//   {"run": [argv...], "timeout_ms": N}  -> {"exit": code, "output": "stdout and stderr"}
//                                           (exit -1: not started, killed or out of time)
//   {"start": [argv...]}                 -> {"pid": N}  (0: not started)
//   {"running": pid}                     -> {"running": true|false}
//   {"kill": pid}                        -> {}
// The reply appears as "<name>.reply", also by a rename. Programs started by "start" end with the
// runner; it ends itself after a long time without requests, so that an interrupted test run
// leaves nothing behind.
#include <fcntl.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIdleLimitMs = 30 * 60 * 1000;

volatile sig_atomic_t stop_requested = 0;

std::mutex started_mutex;
std::set<pid_t> started;  // by "start", not yet reaped

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_reply(const fs::path& spool, const std::string& name, const Json::Value& reply) {
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  writer["indentation"] = "";
  const fs::path temporary = spool / (name + ".reply.tmp");
  std::ofstream(temporary, std::ios::binary | std::ios::trunc) << Json::writeString(writer, reply);
  std::error_code ec;
  fs::rename(temporary, spool / (name + ".reply"), ec);
}

std::vector<std::string> argv_of(const Json::Value& list) {
  std::vector<std::string> argv;
  for (const Json::Value& arg : list) argv.push_back(arg.asString());
  return argv;
}

// A child that execs argv with the given standard output and error (-1: /dev/null) and ends
// with the runner. Returns its pid, 0 when it could not be made.
pid_t spawn(const std::vector<std::string>& argv, int output) {
  if (argv.empty()) return 0;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid < 0 ? 0 : pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  setpgid(0, 0);  // a group of its own, ended as one
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(output < 0 ? null : output, 1);
  dup2(output < 0 ? null : output, 2);
  execvp(args[0], args.data());
  _exit(127);
}

Json::Value run(const std::vector<std::string>& argv, int timeout_ms) {
  Json::Value reply(Json::objectValue);
  std::string output;
  reply["exit"] = argv.empty() ? -1 : kx_test::RunCaptured(argv, timeout_ms, output);
  reply["output"] = output;
  return reply;
}

bool running(pid_t pid) {
  std::lock_guard lock(started_mutex);
  if (started.count(pid) == 0) return false;
  if (waitpid(pid, nullptr, WNOHANG) == 0) return true;
  started.erase(pid);
  return false;
}

void end(pid_t pid) {
  std::lock_guard lock(started_mutex);
  if (started.count(pid) == 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  started.erase(pid);
}

bool parse(const std::string& text, Json::Value& request) {
  std::istringstream in(text);
  return Json::parseFromStream(Json::CharReaderBuilder(), in, &request, nullptr) &&
         request.isObject();
}

// Takes each request that has appeared: renamed first, so it is answered once. A run goes on a
// thread of its own, so that a long one never holds up the other tests; the rest are answered at
// once, on this thread, whose end the started programs follow (PR_SET_PDEATHSIG).
void take_requests(const fs::path& spool) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(spool, ec)) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with(".request")) continue;
    const std::string name = file.substr(0, file.size() - 8);
    // Written in place by the test (renames under Wine fail now and then): taken once it is
    // whole, which a JSON object shows.
    Json::Value request;
    if (!parse(read_file(entry.path()), request)) continue;
    const fs::path taken = spool / (name + ".taken");
    if (rename(entry.path().c_str(), taken.c_str()) != 0) continue;
    fs::remove(taken);
    if (request.isMember("run")) {
      std::thread([spool, name, request] {
        write_reply(spool, name,
                    run(argv_of(request["run"]), request.get("timeout_ms", 60000).asInt()));
      }).detach();
      continue;
    }
    Json::Value reply(Json::objectValue);
    if (request.isMember("start")) {
      std::lock_guard lock(started_mutex);
      const pid_t pid = spawn(argv_of(request["start"]), -1);
      if (pid != 0) started.insert(pid);
      reply["pid"] = pid;
    } else if (request.isMember("running")) {
      reply["running"] = running(request["running"].asInt());
    } else if (request.isMember("kill")) {
      end(request["kill"].asInt());
    } else {
      reply["error"] = "unknown request";
    }
    write_reply(spool, name, reply);
  }
}

int serve(const fs::path& spool) {
  signal(SIGTERM, [](int) { stop_requested = 1; });
  signal(SIGPIPE, SIG_IGN);
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, spool.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    return 1;
  }
  std::ofstream(spool / "runner.pid") << getpid() << "\n";
  auto last_request = std::chrono::steady_clock::now();
  while (!stop_requested) {
    take_requests(spool);
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 1000) > 0) {
      char events[4096];
      if (read(watch, events, sizeof events) > 0) last_request = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last_request >
               std::chrono::milliseconds(kIdleLimitMs)) {
      break;
    }
  }
  std::lock_guard lock(started_mutex);
  for (pid_t pid : started) kill(-pid, SIGKILL);
  fs::remove(spool / "runner.pid");
  return 0;
}

// The runner outlives its starter, so whoever adopts it reaps it: an init that does not leaves it
// a zombie, which host::process_running counts as ended.
bool alive(pid_t pid) {
  return host::process_running(static_cast<host::ProcessId>(pid));
}

pid_t runner_pid(const fs::path& spool) {
  pid_t pid = 0;
  std::ifstream(spool / "runner.pid") >> pid;
  return pid > 0 && alive(pid) ? pid : 0;
}

int stop(const fs::path& spool) {
  const pid_t pid = runner_pid(spool);
  if (pid == 0) return 0;
  kill(pid, SIGTERM);
  for (int i = 0; i < 500 && alive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return alive(pid) ? 1 : 0;
}

int start(const fs::path& spool) {
  stop(spool);
  std::error_code ec;
  fs::remove_all(spool, ec);
  fs::create_directories(spool, ec);
  if (ec) return 1;
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    // Detached from the caller's session and pipes: a test runner waits for those to close.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    const int log = open((spool / "runner.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    _exit(serve(spool));
  }
  for (int i = 0; i < 500; ++i) {
    if (runner_pid(spool) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "linux_runner: did not start\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "start") == 0) return start(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "stop") == 0) return stop(argv[2]);
  std::fprintf(stderr, "usage: linux_runner start|stop <spool folder>\n");
  return 2;
}
