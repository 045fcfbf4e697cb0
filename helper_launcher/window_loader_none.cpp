// A program built without its window.
#include "helper_launcher/window_loader.h"
#include "kx_common/log/logger.h"

std::shared_ptr<UpdaterWindow> make_update_window(WindowCore& /*core*/) {
  KX_LOG(LOG_LEVEL_INFO, "this build has no window");
  return nullptr;
}
