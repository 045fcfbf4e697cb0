// The test programs' Linux tools (the update service, publish, the test CA's script), which Wine
// cannot start, run through the Linux runner (wine/linux_runner.cpp): a request file written into
// its spool folder, the reply read back.
#include <windows.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "host/text.h"
#include "support/run_program.h"

namespace kx_test {

namespace {

namespace fs = std::filesystem;

Json::Value argv_list(const std::vector<std::string>& argv) {
  Json::Value list(Json::arrayValue);
  for (const std::string& arg : argv) list.append(arg);
  return list;
}

// The runner's answer, or null when it gave none within the time.
Json::Value ask(const Json::Value& request, int timeout_ms) {
  static std::atomic<unsigned> counter{0};
  const fs::path spool = KX_LINUX_RUNNER_SPOOL;
  // Unique across the runs of one spool folder too: Wine reuses process ids.
  static const std::string run = std::to_string(std::random_device()());
  // Process id, a random number drawn once per run and a counter, such as "312_2914837_0"; the
  // atomic counter keeps requests of parallel threads apart.
  const std::string name =
      std::to_string(GetCurrentProcessId()) + "_" + run + "_" + std::to_string(counter++);
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  {
    // The inner block closes the file before the wait for the reply begins; a failed write gives
    // null at once.
    std::ofstream out(spool / (name + ".request"), std::ios::binary);
    out << Json::writeString(writer, request);
    if (!out.flush()) return Json::Value();
  }
  const fs::path reply = spool / (name + ".reply");
  // Ten seconds beyond the request's own limit leave the runner time to answer after a time-out:
  // 20000 ms allows 30000 here.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms + 10000);
  while (!fs::exists(reply)) {
    if (std::chrono::steady_clock::now() > deadline) return Json::Value();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Json::Value answer;
  bool parsed = false;
  {
    // Closed before the removal below, since Windows does not delete a file while this stream
    // holds it open.
    std::ifstream in(reply, std::ios::binary);
    parsed = Json::parseFromStream(Json::CharReaderBuilder(), in, &answer, nullptr);
  }
  std::error_code ec;
  fs::remove(reply, ec);
  return parsed ? answer : Json::Value();
}

}  // namespace

std::string LinuxPath(const fs::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // An export of Wine's kernel32, so it is looked up at run time; where it is absent the result is
  // an empty path.
  static const auto unix_name = reinterpret_cast<UnixName>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (unix_name == nullptr) return {};
  char* name = unix_name(path.wstring().c_str());
  if (name == nullptr) return {};
  std::string text = name;
  // Wine allocates the name on the process heap and leaves freeing it to the caller, hence the
  // copy first.
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

int StartProgram(const std::vector<std::string>& argv, const std::string& /*file*/) {
  Json::Value request(Json::objectValue);
  request["start"] = argv_list(argv);
  // get falls back to its default on a null answer too, so no reply counts as 0, a failed start.
  return ask(request, 10000).get("pid", 0).asInt();
}

int RunProgram(const std::vector<std::string>& argv, int timeout_ms, const std::string& /*file*/) {
  Json::Value request(Json::objectValue);
  request["run"] = argv_list(argv);
  request["timeout_ms"] = timeout_ms;
  return ask(request, timeout_ms).get("exit", -1).asInt();
}

bool RunTool(const std::vector<std::string>& argv, int timeout_ms, std::string* output) {
  Json::Value request(Json::objectValue);
  request["run"] = argv_list(argv);
  request["timeout_ms"] = timeout_ms;
  const Json::Value answer = ask(request, timeout_ms);
  // Without a reply the text is empty and the exit code -1, so a silent runner fails the test as
  // well.
  const std::string text = answer.get("output", "").asString();
  const bool ok = answer.get("exit", -1).asInt() == 0;
  if (!ok) ADD_FAILURE() << argv.front() << " failed through the Linux runner:\n" << text;
  if (output != nullptr) *output = text;
  return ok;
}

bool ProgramRunning(int pid) {
  Json::Value request(Json::objectValue);
  request["running"] = pid;
  // Ids of 0 or less, as from a failed StartProgram, are not sent; no reply counts as not running.
  return pid > 0 && ask(request, 10000).get("running", false).asBool();
}

void KillProgram(int pid) {
  Json::Value request(Json::objectValue);
  request["kill"] = pid;
  // Returns once the runner has answered or the time is up; the answer itself is dropped.
  if (pid > 0) ask(request, 10000);
}

}  // namespace kx_test
