/*
 * Maps layout tags to functions that create the matching control. The constants at the end fill
 * the map before main, and the layout builder's callback looks tags up in it.
 */
#include "helper_launcher/wnd/control_registry.h"

#include "helper_launcher/wnd/frame_image_ui.h"
#include "helper_launcher/wnd/launch_progress_ui.h"
#include "helper_launcher/wnd/update_progress_ui.h"

// A static inside the function exists from the first call on, so registrations that run during
// static initialisation find it ready, whatever their order.
std::map<std::wstring, ControlFactory>& control_registry() {
  static std::map<std::wstring, ControlFactory> registry;
  return registry;
}

// The first registration of a tag wins; emplace leaves the existing factory untouched.
bool RegisterControl(const std::wstring& tag, ControlFactory factory) {
  return control_registry().emplace(tag, factory).second;
}

// The control is made with new and belongs to the caller.
DuiLib::CControlUI* CDuiCallback::CreateControl(DuiLib::LPCTSTR pstrClass) {
  if (pstrClass == nullptr) return nullptr;
  auto& registry = control_registry();
  auto it = registry.find(pstrClass);
  return it == registry.end() ? nullptr : it->second();
}

namespace {

// Registered before main, in this order; they live in this file so that linking CDuiCallback
// always links them too.
const bool kLaunchProgress = RegisterControl(
    L"LaunchProgress", []() -> DuiLib::CControlUI* { return new LaunchProgressUI; });
const bool kFrameImage =
    RegisterControl(L"FrameImage", []() -> DuiLib::CControlUI* { return new FrameImageUI; });
const bool kUpdateProgress = RegisterControl(
    L"UpdateProgress", []() -> DuiLib::CControlUI* { return new UpdateProgressUI; });

}  // namespace
