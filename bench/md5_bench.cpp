// Whole-file MD5 of a 1 GiB file: other_helper::get_file_md5_upper against md5sum, and MD5 with
// SHA-256 in one read (other_helper::get_file_md5_sha256, as signed lists check staged files)
// against md5sum then sha256sum; same file, same run, warm page cache for all. Prints the ratios
// of their times at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kx_common/other/other.h"

namespace {

// One GiB is 1,073,741,824 bytes, a whole multiple of the 1 MiB block used below, so
// write_test_file ends exactly at this size after 1,024 blocks.
constexpr size_t kFileSize = size_t{1} << 30;

// Set by main before the benchmarks run; they all read this one path.
std::filesystem::path g_file;

// The fixed seed gives the file the same contents on every run. The block is refilled with 131,072
// new eight-byte words before each write, so the file is not one block repeated.
void write_test_file() {
  std::mt19937_64 random(42);
  std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
  std::ofstream out(g_file, std::ios::binary);
  for (size_t written = 0; written < kFileSize; written += block.size() * sizeof(uint64_t)) {
    for (uint64_t& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * sizeof(uint64_t)));
  }
}

struct PeerRun {
  std::string digest;  // uppercase, "" when the tool failed
  double cpu_ms = 0;   // user + system time of the tool's process
};

// md5sum (or another digest tool) under the shell's own timer, so that its CPU time can be set
// against ours.
PeerRun run_md5sum(const std::filesystem::path& file, const char* tool = "md5sum",
                   size_t digits = 32) {
  // bash is named because TIMEFORMAT and the timing format belong to it, while popen starts sh.
  // The time report goes to stderr, so 2>&1 stands outside the quoted script to bring it into the
  // pipe along with the tool's digest line.
  const std::string command = "bash -c \"TIMEFORMAT='cpu %3U %3S'; time " + std::string(tool) +
                              " '" + file.string() + "'\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[512];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  PeerRun run;
  // A failed tool, or output too short to hold a digest, gives an empty digest, which the peer
  // benchmarks test for.
  if (pclose(pipe) != 0 || output.size() < digits) return run;
  // The tools print the hex digest first, 32 characters for MD5 and 64 for SHA-256, so a caller
  // that names another tool must pass its length too.
  run.digest = kx_common::other_helper::to_upper(output.substr(0, digits).c_str());
  double user = 0, system = 0;
  const size_t cpu = output.find("cpu ");
  if (cpu != std::string::npos &&
      std::sscanf(output.c_str() + cpu, "cpu %lf %lf", &user, &system) == 2) {
    // The shell reports seconds: "cpu 1.500 0.250" becomes 1750 ms. If that line cannot be read,
    // cpu_ms stays 0 and the digest is still returned.
    run.cpu_ms = (user + system) * 1000;
  }
  return run;
}

void BM_GetFileMd5Upper(benchmark::State& state) {
  const std::wstring path = g_file.wstring();
  std::wstring digest;
  for (auto _ : state) {
    digest = kx_common::other_helper::get_file_md5_upper(path);
    benchmark::DoNotOptimize(digest);
  }
  // Checked once, after the timed loop, so that md5sum's run does not count towards our time.
  if (kx_common::other_helper::wide_to_utf8(digest) != run_md5sum(g_file).digest) {
    state.SkipWithError("digest differs from md5sum");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The real time covers starting bash and the tool as well as the hashing, since run_md5sum returns
// only once the child has ended.
void BM_Md5sum(benchmark::State& state) {
  double cpu_ms = 0;
  for (auto _ : state) {
    const PeerRun run = run_md5sum(g_file);
    if (run.digest.empty()) state.SkipWithError("md5sum failed");
    cpu_ms += run.cpu_ms;
  }
  // The benchmark's own CPU column counts only this process, not the md5sum child.
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_GetFileMd5Sha256(benchmark::State& state) {
  namespace oh = kx_common::other_helper;
  const std::wstring path = g_file.wstring();
  std::wstring md5;
  std::wstring sha256;
  for (auto _ : state) {
    oh::get_file_md5_sha256(path, md5, sha256);
    benchmark::DoNotOptimize(sha256);
  }
  // The MD5 is compared as it comes, so it has to be uppercase already; the SHA-256 is uppercased
  // first and may come in either case.
  if (oh::wide_to_utf8(md5) != run_md5sum(g_file).digest ||
      oh::to_upper(oh::wide_to_utf8(sha256).c_str()) !=
          run_md5sum(g_file, "sha256sum", 64).digest) {
    state.SkipWithError("digests differ from md5sum and sha256sum");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The tools run one after the other, so the real time is the sum of two process starts and two
// reads of the file.
void BM_Md5sumSha256sum(benchmark::State& state) {
  double cpu_ms = 0;
  for (auto _ : state) {
    const PeerRun md5 = run_md5sum(g_file);
    const PeerRun sha256 = run_md5sum(g_file, "sha256sum", 64);
    if (md5.digest.empty() || sha256.digest.empty()) state.SkipWithError("a tool failed");
    cpu_ms += md5.cpu_ms + sha256.cpu_ms;
  }
  // The same counter name as in BM_Md5sum, because PrintRatio looks it up for either peer;
  // kAvgIterations divides the total by the iterations.
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// UseRealTime and Iterations(5) add "/iterations:5/real_time" to the reported names, and
// PrintRatio searches for exactly that ending, so a change here must be made there too.
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GetFileMd5Upper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Md5sumSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GetFileMd5Sha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Keeps the times of both benchmarks to print their ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // Keeps a copy of each run under its full name, then passes the runs on so that the usual table
  // is still printed.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) runs_[run.benchmark_name()] = run;
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    PrintRatio("BM_GetFileMd5Upper", "BM_Md5sum", "get_file_md5_upper / md5sum");
    PrintRatio("BM_GetFileMd5Sha256", "BM_Md5sumSha256sum",
               "get_file_md5_sha256 / md5sum + sha256sum");
  }

 private:
  void PrintRatio(const std::string& our_name, const std::string& peer_name,
                  const char* label) const {
    const auto ours = runs_.find(our_name + "/iterations:5/real_time");
    const auto peer = runs_.find(peer_name + "/iterations:5/real_time");
    // When a command-line filter has left out either side there is nothing to compare, and no line
    // is printed.
    if (ours == runs_.end() || peer == runs_.end()) return;
    // Milliseconds per iteration, the unit the benchmarks are registered with, so the ratios need
    // no conversion: 1200 ms of ours against 1500 ms prints 0.800.
    const double peer_cpu_ms = peer->second.counters.at("child_cpu_ms");
    std::printf("%s, real time: %.3f, CPU time: %.3f (below 1: faster)\n", label,
                ours->second.GetAdjustedRealTime() / peer->second.GetAdjustedRealTime(),
                ours->second.GetAdjustedCPUTime() / peer_cpu_ms);
  }

  std::map<std::string, Run> runs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The random number in the name keeps benchmarks running at the same time from sharing a file.
  g_file = std::filesystem::temp_directory_path() /
           ("kx_md5_bench_" + std::to_string(std::random_device()()) + ".bin");
  write_test_file();
  run_md5sum(g_file);  // both contenders then read from a warm page cache
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, since ReportRuns fills the map that the ratios are taken from.
  reporter.PrintRatios();
  benchmark::Shutdown();
  std::filesystem::remove(g_file);
  return 0;
}
