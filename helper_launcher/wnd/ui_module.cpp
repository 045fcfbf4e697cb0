// The entry of the UI module: the program loads the module only when it has a window to show.
#include <type_traits>

#include "dui/ui_paint_manager.h"
#include "helper_launcher/wnd/main_wnd.h"

extern "C" __attribute__((visibility("default"))) UpdaterWindow* kx_make_update_window(
    WindowCore* core, ResourceFinderFn resources) {
  if (core == nullptr) return nullptr;
  // The skin is embedded in the program, not in this module.
  DuiLib::CPaintManagerUI::SetInstance(resources);
  try {
    return new MainWnd(*core);
  } catch (...) {
    return nullptr;
  }
}

static_assert(std::is_same_v<decltype(&kx_make_update_window), MakeUpdateWindowFn>);
