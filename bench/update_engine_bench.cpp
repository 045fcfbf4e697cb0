// The engine's bulk file operations against their command-line peers, same data, same run,
// warm page cache:
//   CompareFileMd5 over an installation of 5,000 files / 1 GiB  vs  md5sum over the same files
//   ScanThirdPartyDir of the same files as a third-party folder  vs  the same md5sum
//   extract_zip of a 1 GiB, 5,000-entry package                 vs  unzip -o -q
// Prints the ratios of the real times after the table (of the medians where a benchmark repeats),
// and of the CPU times where the peer's processes were timed. Each benchmark repeats five times;
// on a shared machine run a group interleaved, so that ours and the peer meet the same load:
// --benchmark_filter='[Zz]ip' (or 'Md5sum|CompareFileMd5|ScanThirdPartyDir')
// --benchmark_enable_random_interleaving=true. extract_zip also makes every file durable (unzip
// does not), so its time includes writing the package to the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kx_common/other/other.h"
#include "launcher_core/launcher_core.h"
#include "launcher_core/package.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;
constexpr size_t kFileSize = (size_t{1} << 30) / kFiles;

fs::path g_root;
std::string g_list;  // the update list of the installation, with the files' real digests
std::vector<std::string> g_sums;  // md5sum's digests of the files, uppercase, sorted

fs::path Install() {
  return g_root / "install";
}
fs::path Package() {
  return g_root / "product.zip";
}

std::string RelativeName(int i) {
  return "dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin";
}

// Output of a shell command; empty when it failed.
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  return pclose(pipe) == 0 ? output : std::string();
}

// md5sum over every file of the installation.
std::string Md5sumCommand() {
  return "cd '" + Install().string() + "' && find dir* -type f -print0 | xargs -0 md5sum";
}

std::string Md5sumAll() {
  return Shell(Md5sumCommand());
}

// Files of 16 symbols: deflate has real work to do and the package stays near 1 GiB / 2.
void MakeData() {
  std::mt19937_64 random(42);
  std::string bytes(kFileSize, '\0');
  for (int i = 0; i < kFiles; ++i) {
    for (size_t k = 0; k < bytes.size(); k += 16) {
      uint64_t word = random();
      for (size_t j = 0; j < 16 && k + j < bytes.size(); ++j, word >>= 4) {
        bytes[k + j] = static_cast<char>('a' + (word & 15));
      }
    }
    const fs::path file = Install() / RelativeName(i);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
  }
  Shell("cd '" + Install().string() + "' && zip -q -r -6 '" + Package().string() + "' dir*");

  std::istringstream sums(Md5sumAll());
  g_list = "<Update><Product>";
  for (std::string md5, name; sums >> md5 >> name;) {
    g_list += "<F><N>" + name + "</N><M>" + md5 + "</M><URL>https://x.invalid/" + name +
              "</URL><L>" + std::to_string(kFileSize) + "</L></F>";
    g_sums.push_back(kx_common::other_helper::to_upper(md5.c_str()));
  }
  g_list += "</Product></Update>";
  std::sort(g_sums.begin(), g_sums.end());
}

class BenchEngine : public LauncherCoreWrapper {
 public:
  BenchEngine() {
    InitFor("{\"version\":1141}",
            kx_common::other_helper::utf8_to_wide((Install() / "launcher.exe").string()));
  }
  // The installation's files as the third-party folder of an engine installed elsewhere.
  explicit BenchEngine(const fs::path& program) {
    InitFor("{\"version\":1141,\"third_party_path\":\"" + Install().string() + "\"}",
            kx_common::other_helper::utf8_to_wide(program.string()));
  }
  // Every listed file is digested; all are current, so the list ends empty.
  bool Compare() {
    ResetUpdate();
    FormatUpdateList(g_list, "Product");
    const bool listed = file_list_.size() == kFiles;
    return CompareFileMd5() == kUpdateNone && listed && file_list_.empty();
  }
  // Every file is digested; the digests are md5sum's. (The folder also holds what the comparing
  // engine keeps there, its configuration.)
  bool Scan() {
    third_party_files_.clear();
    if (!ScanThirdPartyDir()) return false;
    std::vector<std::string> digests;
    for (const UpdateItem& item : third_party_files_) {
      if (item.name.starts_with(L"file")) {
        digests.push_back(kx_common::other_helper::wide_to_utf8(item.md5));
      }
    }
    std::sort(digests.begin(), digests.end());
    return digests == g_sums;
  }
};

void BM_CompareFileMd5(benchmark::State& state) {
  BenchEngine engine;
  for (auto _ : state) {
    if (!engine.Compare()) state.SkipWithError("not every file matched its digest");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

void BM_ScanThirdPartyDir(benchmark::State& state) {
  BenchEngine engine(g_root / "engine" / "launcher.exe");
  for (auto _ : state) {
    if (!engine.Scan()) state.SkipWithError("digests differ from md5sum");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

// md5sum over the installation under the shell's timer; the CPU milliseconds of the whole
// pipeline, -1 when it failed.
double TimedMd5sumAll() {
  const std::string output = Shell("bash -c \"TIMEFORMAT='cpu %3U %3S'; time (" + Md5sumCommand() +
                                   " > /dev/null)\" 2>&1");
  double user = 0, system = 0;
  const size_t cpu = output.find("cpu ");
  if (cpu == std::string::npos ||
      std::sscanf(output.c_str() + cpu, "cpu %lf %lf", &user, &system) != 2) {
    return -1;
  }
  return (user + system) * 1000;
}

void BM_Md5sum(benchmark::State& state) {
  double cpu_ms = 0;
  for (auto _ : state) {
    const double run_ms = TimedMd5sumAll();
    if (run_ms < 0) state.SkipWithError("md5sum failed");
    cpu_ms += run_ms;
  }
  // The benchmark's own CPU column counts only this process, not the md5sum pipeline.
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

// Into a folder that holds the files already after the first repetition, as an update finds it.
void BM_ExtractZip(benchmark::State& state) {
  const fs::path target = g_root / "extract_ours";
  for (auto _ : state) {
    if (!launcher_core::extract_zip(Package().wstring(), target.wstring())) {
      state.SkipWithError("extract_zip failed");
    }
  }
  if (Shell("diff -rq '" + Install().string() + "' '" + target.string() + "' | grep -v launcher")
          .find("differ") != std::string::npos) {
    state.SkipWithError("extracted files differ");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

void BM_Unzip(benchmark::State& state) {
  const fs::path target = g_root / "extract_unzip";
  for (auto _ : state) {
    if (std::system(
            ("unzip -o -q '" + Package().string() + "' -d '" + target.string() + "'").c_str()) !=
        0) {
      state.SkipWithError("unzip failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
// The CPU column of ours counts all its threads.
BENCHMARK(BM_CompareFileMd5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_ScanThirdPartyDir)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ExtractZip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.repetitions <= 1) runs_[run.run_name.function_name] = run;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* ours, const char* peer) const {
    const auto a = runs_.find(ours);
    const auto b = runs_.find(peer);
    if (a == runs_.end() || b == runs_.end()) return;
    std::printf("%s / %s, real time: %.3f", ours, peer,
                a->second.GetAdjustedRealTime() / b->second.GetAdjustedRealTime());
    // Only where the peer's own processes were timed.
    const auto child = b->second.counters.find("child_cpu_ms");
    if (child != b->second.counters.end()) {
      std::printf(", CPU time: %.3f", a->second.GetAdjustedCPUTime() / child->second.value);
    }
    std::printf(" (below 1: faster)\n");
  }

 private:
  std::map<std::string, Run> runs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_root =
      fs::temp_directory_path() / ("kx_engine_bench_" + std::to_string(std::random_device()()));
  MakeData();
  Md5sumAll();  // both contenders then read from a warm page cache
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_CompareFileMd5", "BM_Md5sum");
  reporter.PrintRatio("BM_ScanThirdPartyDir", "BM_Md5sum");
  reporter.PrintRatio("BM_ExtractZip", "BM_Unzip");
  benchmark::Shutdown();
  fs::remove_all(g_root);
  return 0;
}
