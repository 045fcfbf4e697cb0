// Whole-file MD5 of a 1 GiB file: other_helper::get_file_md5_upper against md5sum, same file, same
// run, warm page cache for both. Prints the ratio of their real times at the end.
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

constexpr size_t kFileSize = size_t{1} << 30;

std::filesystem::path g_file;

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

std::string md5sum_of(const std::filesystem::path& file) {
  const std::string command = "md5sum '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[33] = {};
  const size_t got = std::fread(digest, 1, 32, pipe);
  pclose(pipe);
  return got == 32 ? kx_common::other_helper::to_upper(digest) : std::string();
}

void BM_GetFileMd5Upper(benchmark::State& state) {
  const std::wstring path = g_file.wstring();
  std::wstring digest;
  for (auto _ : state) {
    digest = kx_common::other_helper::get_file_md5_upper(path);
    benchmark::DoNotOptimize(digest);
  }
  if (kx_common::other_helper::wide_to_utf8(digest) != md5sum_of(g_file)) {
    state.SkipWithError("digest differs from md5sum");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Md5sum(benchmark::State& state) {
  for (auto _ : state) {
    const std::string digest = md5sum_of(g_file);
    if (digest.empty()) state.SkipWithError("md5sum failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GetFileMd5Upper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Keeps the real time of each benchmark to print their ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) real_times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() const {
    const auto ours = real_times_.find("BM_GetFileMd5Upper/iterations:5/real_time");
    const auto peer = real_times_.find("BM_Md5sum/iterations:5/real_time");
    if (ours == real_times_.end() || peer == real_times_.end()) return;
    std::printf("get_file_md5_upper / md5sum real time: %.3f (below 1 is faster)\n",
                ours->second / peer->second);
  }

 private:
  std::map<std::string, double> real_times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_file = std::filesystem::temp_directory_path() /
           ("kx_md5_bench_" + std::to_string(std::random_device()()) + ".bin");
  write_test_file();
  md5sum_of(g_file);  // both contenders then read from a warm page cache
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  std::filesystem::remove(g_file);
  return 0;
}
