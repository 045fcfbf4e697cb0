// The device ID is computed at set-up and at every client start; the original waited up to about
// four seconds for its WMIC queries. Its parts are measured beside it to show where time goes.
#include <benchmark/benchmark.h>

#include "kx_common/other/device_id.h"

namespace {

namespace oh = kx_common::other_helper;

void BM_GetDeviceId(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(oh::get_device_id());
}
BENCHMARK(BM_GetDeviceId)->Unit(benchmark::kMillisecond);

void BM_HardwareDigest(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(oh::get_hardware_digest());
}
BENCHMARK(BM_HardwareDigest)->Unit(benchmark::kMillisecond);

void BM_MachineInfo(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    benchmark::DoNotOptimize(oh::get_machine_info(text));
  }
}
BENCHMARK(BM_MachineInfo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
