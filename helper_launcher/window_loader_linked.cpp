// The window linked into the program (Windows: user32 and gdi32 are loaded with every program, so
// a loadable module would save a plain start nothing).
#include "helper_launcher/window_loader.h"
#include "helper_launcher/wnd/main_wnd.h"

std::shared_ptr<UpdaterWindow> make_update_window(WindowCore& core) {
  try {
    return std::make_shared<MainWnd>(core);
  } catch (...) {
    return nullptr;
  }
}
