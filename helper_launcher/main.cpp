// Process entry: the fixed start-up sequence before any window exists. Always returns 0.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "helper_launcher/helper_launcher.h"
#include "host/process.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/curl_setup.h"
#include "kx_common/net/service_config.h"
#include "kx_common/process/process_helper.h"

namespace ph = kx_common::process_helper;

namespace {

// A client without its companion service is stopped so that a launcher can start it properly.
void StopClientWithoutService() {
  const ph::ProcessList now;  // the look-ups before a stop are of one moment
  if (ph::process_is_exist(L"DoReduruz.exe", now)) return;
  uint32_t id = 0;
  ph::find_root_process_id(CoreWrapper::kClientExe, id, now);
  if (id != 0) ph::terminate_process(id);
  for (int round = 0; round < 5; ++round) {
    // Without a stop, the first test is of the same moment.
    const bool running = round == 0 && id == 0 ? ph::process_is_exist(CoreWrapper::kClientExe, now)
                                               : ph::process_is_exist(CoreWrapper::kClientExe);
    if (!running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::set_program_args(argc, argv);
  ServiceConfig::Instance().Load("2");
  kx_common::net::global_init();
  kx_common::other_helper::enable_file_log(ServiceConfig::Instance().Environment() > 0, nullptr,
                                           false);
  // The key only: a value may carry more than a host.
  for (const std::string& key : ServiceConfig::Instance().RefusedTestHosts()) {
    KX_LOG(LOG_LEVEL_WARN, "[TestHosts] %s refused: not an https URL without blanks", key.c_str());
  }
  StopClientWithoutService();

  g_core = std::make_shared<CoreWrapper>();
  g_core->Prepare();
  if (g_core->GetLaunchMode() == 0 && g_core->IsAnotherInstance()) {
    KX_LOG(LOG_LEVEL_INFO, "quit 1");
    return 0;
  }
  const ph::ProcessList now;  // the two tests that follow are of one moment
  if (g_core->IsUpdaterRunning(now)) {
    KX_LOG(LOG_LEVEL_INFO, "quit 2");
    return 0;
  }
  if (g_core->CloseMainExe(now)) g_core->Run(nullptr);
  return 0;
}
