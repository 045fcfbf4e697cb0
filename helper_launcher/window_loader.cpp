/*
 * Creates the updater's window through a factory function looked up in a UI module that is stored
 * as a program resource.
 */
#include "helper_launcher/window_loader.h"

#include <string>

#include "host/module.h"
#include "host/resource.h"
#include "kx_common/log/logger.h"

// The load runs on the first call only. A failure is remembered as a null module, so later calls
// return nullptr without trying again.
std::shared_ptr<UpdaterWindow> make_update_window(WindowCore& core) {
  // Loaded once and never unloaded: the window's code must outlive every window.
  static host::LoadedModule* module = [] {
    std::string error;
    std::unique_ptr<host::LoadedModule> loaded =
        host::load_module(host::find_resource(L"UIMOD", 1), "launcher_ui", error);
    if (!loaded) KX_LOG(LOG_LEVEL_ERROR, "cannot load the window: %s", error.c_str());
    return loaded.release();
  }();
  if (module == nullptr) return nullptr;
  auto make = reinterpret_cast<MakeUpdateWindowFn>(module->Symbol(kMakeUpdateWindowSymbol));
  if (make == nullptr) return nullptr;
  // The module gets the program's resource finder along with the core. The shared pointer takes
  // ownership of the new window.
  return std::shared_ptr<UpdaterWindow>(make(&core, &host::find_resource));
}
