// The updater's window, from the UI module that the program carries.
#pragma once

#include <memory>

#include "helper_launcher/wnd/window_core.h"

// A new window over the core; nullptr when the UI module cannot be loaded (its libraries are
// missing, say). The module stays loaded for the rest of the process.
std::shared_ptr<UpdaterWindow> make_update_window(WindowCore& core);
