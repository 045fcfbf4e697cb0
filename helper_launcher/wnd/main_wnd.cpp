/*
 * Runs the updater's window: it picks a skin, shows the page that fits the update, and turns the
 * worker's notifications into page changes. The worker calls OnProgress, which stores counts and
 * posts messages; HandleCustomMessage acts on them on the UI thread. A finished update is followed
 * by a relaunch on a separate thread. If the display goes away, OnDisplayLost takes over what the
 * messages would have done, and relaunch_ settles which side starts the new launcher.
 */
#include "helper_launcher/wnd/main_wnd.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "dui/ui_font.h"
#include "helper_launcher/wnd/frame_image_ui.h"
#include "helper_launcher/wnd/launch_progress_ui.h"
#include "helper_launcher/wnd/update_progress_ui.h"
#include "host/path.h"
#include "host/shell.h"
#include "host/text.h"
#include "kx_build_settings.h"
#include "kx_common/log/logger.h"

using namespace DuiLib;

namespace {

// 1001 and 1003 are the codes that end an update here; others only bring new byte counts.
constexpr int kNotifyFailed = 1001;
constexpr int kNotifyDone = 1003;
constexpr int kSceneLaunchFailed = 1002;
// Both sizes are in unscaled layout units; ResizeTo scales them to the chosen DPI.
constexpr SIZE kFullSize{730, 500};
constexpr SIZE kSmallSize{240, 260};
constexpr uint16_t kIconId = 131;  // MYRES: the product's icon file

// The controls the window works with, each on the page that needs it: without one, a page shows
// nothing of the update or offers no way on.
struct PageControl {
  int page;
  const wchar_t* name;
  const wchar_t* kind;  // an interface name the control answers
};
// SkinFault checks these rows against a channel skin. It first makes sure that the tab has four
// pages, so a row for a further page needs that check raised too.
constexpr PageControl kPageControls[] = {
    {0, L"dl_progress", L"UpdateProgress"},
    {0, L"content", L"Control"},
    {1, L"failed_min_btn", L"Button"},
    {1, L"failed_close_btn", L"Button"},
    {1, L"home_btn", L"Button"},
    {1, L"retry_btn", L"Button"},
    {2, L"launch_failed_min_btn", L"Button"},
    {2, L"launch_failed_close_btn", L"Button"},
    {2, L"feedback_launch", L"Button"},
    {2, L"retry_launch", L"Button"},
    {3, L"launch_frame", L"FrameImage"},
    {3, L"launch_progress", L"LaunchProgress"},
};

bool is_any(const CDuiString& name, std::initializer_list<const wchar_t*> names) {
  return std::any_of(names.begin(), names.end(), [&](const wchar_t* n) { return name == n; });
}

}  // namespace

MainWnd::MainWnd(WindowCore& core) : core_(core) {}

MainWnd::~MainWnd() {
  if (launch_frame_ != nullptr && launch_frame_->IsPlaying()) {
    launch_frame_->StopIfPlaying();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void MainWnd::SetMode(int launch_mode, int update_type) {
  launch_mode_ = launch_mode;
  update_type_ = update_type;
}

// SetMode must come first, because InitWindow acts on the mode and update type while the window is
// being set up.
bool MainWnd::Open(const std::wstring& title) {
  // Read before Create, since the resource getters below choose the skin by this path.
  skin_package_ = core_.SkinPackagePath();
  // Never the offscreen host: a window nobody can see would wait for a click for ever.
  CWindowWnd::SetHostKind(HostKind::kNative);
  if (!Create(nullptr, title.c_str())) return false;
  CenterWindow();
  ShowWindow(true, true);
  return true;
}

int MainWnd::RunLoop() {
  return CPaintManagerUI::MessageLoop();
}

int MainWnd::MaxDpiFor(SIZE screen) {
  // A screen of 1920x1080 or less is capped at 120, a 2560x1440 one at 192. The cast makes the
  // multiplication 64-bit.
  return static_cast<int64_t>(screen.cx) * screen.cy > 1920 * 1080 ? 192 : 120;
}

// Caps the monitor's DPI, then rounds it up to the next step: 110 gives 120, 144 capped at 120
// stays 120, and 180 under a cap of 192 gives 192.
int MainWnd::ChooseDpi(int monitor_dpi, int max_dpi) {
  const int dpi = std::min(monitor_dpi, max_dpi);
  for (int step : {96, 120, 144, 168}) {
    if (step >= dpi) return step;
  }
  return 192;
}

// Keeps the trailing separator: where that is "/", "skins/a.zip" splits into "skins/" here and
// "a.zip" in GetZIPFileName. A path without a separator gives an empty folder and the whole path
// as name.
CDuiString MainWnd::GetSkinFolder() {
  size_t slash = skin_package_.rfind(host::kPathSeparator);
  return slash == CDuiString::npos ? CDuiString() : skin_package_.substr(0, slash + 1);
}

CDuiString MainWnd::GetZIPFileName() const {
  size_t slash = skin_package_.rfind(host::kPathSeparator);
  return slash == CDuiString::npos ? skin_package_ : skin_package_.substr(slash + 1);
}

UILIB_RESOURCETYPE MainWnd::GetResourceType() const {
  return skin_package_.empty() ? UILIB_ZIPRESOURCE : UILIB_ZIP;
}

// Each call writes an error entry, so this is no getter to call casually.
UILIB_RESOURCETYPE MainWnd::GetDefaultResourceType() const {
  core_.Log(LOG_LEVEL_ERROR, __FILE_NAME__, "MainWnd::GetDefaultResourceType", __LINE__,
            "skin config error!!");
  return UILIB_ZIPRESOURCE;
}

UILIB_RESOURCETYPE MainWnd::GetImageFallbackType() const {
  return UILIB_ZIPRESOURCE;
}

// Returns the first fault found, or an empty string for a skin that can be used.
std::string MainWnd::SkinFault(CPaintManagerUI& layout, RECT work_area, int dpi) {
  const SIZE size = layout.GetInitSize();
  // The scale is in percent, and multiplying first keeps the integer division useful: 120 DPI
  // gives 125, so a width of 730 is checked as 912.
  const int64_t scale = int64_t{dpi} * 100 / 96;
  if (size.cx <= 0 || size.cy <= 0 || size.cx * scale / 100 > work_area.Width() ||
      size.cy * scale / 100 > work_area.Height())
    return "size " + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
           " does not fit the screen";
  // A missing control and one of another type both end up null here.
  auto* tabs = dynamic_cast<CTabLayoutUI*>(layout.FindControl(L"MainTab"));
  if (tabs == nullptr || tabs->GetCount() < 4) return "\"MainTab\" lacks pages";
  for (const PageControl& c : kPageControls) {
    CControlUI* control = tabs->GetItemAt(c.page)->FindControl(c.name);
    // The name alone is not enough: a control of the wrong kind would pass here and then fail the
    // casts in InitWindow.
    if (control == nullptr || control->GetInterface(c.kind) == nullptr)
      return "page " + std::to_string(c.page) + " lacks " + host::wide_to_utf8(c.name);
  }
  return {};
}

bool MainWnd::IsSkinUsable() {
  // The embedded skin is the last resort: nothing better would follow.
  if (GetResourceType() == UILIB_ZIPRESOURCE) return true;
  if (!WindowImplBase::IsSkinUsable()) {
    Log(LOG_LEVEL_ERROR, "MainWnd::IsSkinUsable", __LINE__, "the skin lacks images it names");
    return false;
  }
  // Worked out with the same functions as InitMaxDpi and ApplyDpi, so the check does not depend on
  // max_dpi_ being set yet.
  const int dpi =
      ChooseDpi(CPaintManagerUI::GetMainMonitorDPI(), MaxDpiFor(GetPrimaryScreenSize()));
  const std::string fault = SkinFault(paint_manager_, GetPrimaryWorkArea(), dpi);
  if (!fault.empty())
    Log(LOG_LEVEL_ERROR, "MainWnd::IsSkinUsable", __LINE__, "the skin's " + fault);
  return fault.empty();
}

CControlUI* MainWnd::CreateControl(LPCTSTR pstrClass) {
  return builder_callback_.CreateControl(pstrClass);
}

void MainWnd::InitMaxDpi() {
  max_dpi_ = MaxDpiFor(GetPrimaryScreenSize());
  Log(LOG_LEVEL_INFO, "MainWnd::InitMaxDpi", __LINE__, "max_dpi = " + std::to_string(max_dpi_));
}

void MainWnd::ApplyDpi() {
  paint_manager_.SetDPI(ChooseDpi(CPaintManagerUI::GetMainMonitorDPI(), max_dpi_));
}

// The DPI limit has to be known before ApplyDpi, and the controls have to be found before
// BeginUpdate uses them.
void MainWnd::InitWindow() {
  InitMaxDpi();
  paint_manager_.SetDefaultFont(L"Microsoft Yahei", 12, false, false, false);
  ApplyDpi();
  // A channel skin may lack any of these; each use checks.
  update_progress_ = dynamic_cast<UpdateProgressUI*>(paint_manager_.FindControl(L"dl_progress"));
  tabs_ = dynamic_cast<CTabLayoutUI*>(paint_manager_.FindControl(L"MainTab"));
  content_ = paint_manager_.FindControl(L"content");
  launch_frame_ = dynamic_cast<FrameImageUI*>(paint_manager_.FindControl(L"launch_frame"));
  launch_progress_ =
      dynamic_cast<LaunchProgressUI*>(paint_manager_.FindControl(L"launch_progress"));
  if (update_progress_ != nullptr) update_progress_->Bind(update_type_);
  if (launch_progress_ != nullptr) launch_progress_->Bind(update_type_);
  SetIcon(CPaintManagerUI::FindProgramResource(L"MYRES", kIconId));
  if (!chinese_text_covered()) {
    Log(LOG_LEVEL_WARN, "MainWnd::InitWindow", __LINE__,
        "no installed font covers Chinese text, which shows as boxes (install a CJK font such as "
        "fonts-wqy-microhei)");
  }
  host_->BringToFront();
  // Mode 3 has no update to run and goes to the launch failure page through the message queue.
  // Modes other than 0, 1 and 3 start nothing here.
  if (launch_mode_ == 3)
    PostMsg(WM_LAUNCH_FAILED);
  else if (launch_mode_ == 0 || launch_mode_ == 1)
    BeginUpdate();
  host_->SetResizable(false);
}

// Serves both the first attempt and the retry button, so it resets the state of the previous
// attempt. outcome_ must be started before the worker, or a quick result could be overwritten.
void MainWnd::BeginUpdate() {
  finished_ = false;
  outcome_.Start();
  if (update_type_ == 1) {
    ResizeTo(kFullSize.cx, kFullSize.cy);
    SelectPage(kPageUpdate);
    if (content_ != nullptr) content_->SetText(host::utf8_to_wide(core_.GetUpdateContent()));
  } else if (update_type_ == 3) {
    SelectPage(kPageLaunching);
    ResizeTo(kSmallSize.cx, kSmallSize.cy);
    if (launch_frame_ != nullptr) launch_frame_->Play(true);
  }
  if (!core_.StartUpdate()) {
    // The failure page offers a retry instead of a window that vanishes.
    outcome_.Fail();
    core_.ReportError();
    PostMsg(WM_UPDATE_FAILED);
    return;
  }
  PostMsg(WM_UPDATE_STARTED);
}

// Called from the worker, so it changes no page itself. Code -1 is dropped completely, counts
// included.
void MainWnd::OnProgress(int code, int64_t total, int64_t done) {
  if (code == -1) return;
  if (update_type_ == 1 && update_progress_ != nullptr) update_progress_->SetProgress(total, done);
  if (update_type_ == 3 && launch_progress_ != nullptr) launch_progress_->SetProgress(total, done);
  // Recorded apart from the posted message, because OnDisplayLost waits on it when messages no
  // longer run.
  outcome_.Notify(code);
  if (code == kNotifyFailed) {
    core_.ReportError();
    PostMsg(WM_UPDATE_FAILED);
  } else if (code == kNotifyDone) {
    PostMsg(WM_UPDATE_FINISHED);
  }
}

LRESULT MainWnd::HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, BOOL& handled) {
  (void)w;
  (void)l;
  // Left at 0 for the window's own messages; only the destroy message is claimed as handled.
  handled = 0;
  switch (msg) {
    case WM_UPDATE_FAILED:
      ShowFailurePage(kPageUpdateFailed);
      break;
    case WM_LAUNCH_FAILED:
      ShowFailurePage(kPageLaunchFailed);
      break;
    case WM_UPDATE_STARTED:
      // The worker already runs when the start message is posted, so the finish message can be
      // ahead of it in the queue. Starting the bar now would set a completed one back to 0.
      if (finished_) break;
      if (update_type_ == 1 && update_progress_ != nullptr) update_progress_->StartProgress();
      if (update_type_ == 3 && launch_progress_ != nullptr) launch_progress_->StartProgress();
      break;
    case WM_UPDATE_FINISHED:
      finished_ = true;
      if (update_type_ == 1 && update_progress_ != nullptr) update_progress_->FinishProgress();
      if (update_type_ == 3 && launch_progress_ != nullptr) launch_progress_->FinishProgress();
      // Only the side that moves relaunch_ from none to running may relaunch, so a repeated finish
      // message or a lost display cannot start a second launcher. The detached thread uses this
      // object, which must outlive it.
      if (int none = kRelaunchNone; relaunch_.compare_exchange_strong(none, kRelaunchRunning))
        std::thread(&MainWnd::RelaunchAfterUpdate, this).detach();
      break;
    case kMsgDestroy:
      PostQuitMessage(0);
      handled = 1;
      break;
    default:
      break;
  }
  return 0;
}

LRESULT MainWnd::OnClose(UINT msg, WPARAM w, LPARAM l, BOOL& handled) {
  (void)msg;
  (void)w;
  (void)l;
  (void)handled;
  Quit();
  return 0;
}

// The names are a contract with the skins: a renamed button does nothing when clicked.
void MainWnd::OnClick(TNotifyUI& msg) {
  const CDuiString& name = msg.pSender->GetName();
  if (is_any(name, {L"min_btn", L"failed_min_btn", L"launch_failed_min_btn"})) {
    PostMsg(kMsgSysCommand, kSysCmdMinimize);
  } else if (is_any(name, {L"failed_close_btn", L"launch_failed_close_btn", L"close_btn"})) {
    Quit();
  } else if (name == L"retry_btn") {
    BeginUpdate();
  } else if (name == L"home_btn") {
    OpenWebPageAndQuit(kx_build::kWebSiteUrl);
  } else if (name == L"feedback_launch") {
    OpenWebPageAndQuit(kx_build::kCustomerServiceUrl);
  } else if (name == L"retry_launch") {
    // When the client still does not start, the failure page stays open for another try.
    if (core_.LaunchMainExe()) Quit();
  }
}

void MainWnd::OpenWebPageAndQuit(const char* url) {
  // Desktops without the usual opener program still have a handler for web addresses.
  const std::wstring address = host::utf8_to_wide(url);
  // The second opener is tried only if the first fails. The launcher quits even when neither
  // works.
  if (!host::open_url(address) && !OpenWithDesktopHandler(address))
    Log(LOG_LEVEL_ERROR, "MainWnd::OnClick", __LINE__, "cannot open the web page");
  Quit();
}

// Runs on its own thread, because the pause and the wait inside LaunchSelf would freeze the UI. On
// success Quit ends the whole process from here.
void MainWnd::RelaunchAfterUpdate() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  if (core_.LaunchSelf()) {
    core_.ReportRelaunched();
    Quit();
    return;
  }
  core_.ReportScene(kSceneLaunchFailed, core_.LastLaunchError());
  // The new value has to be stored before the wake-up: a waiter that still reads kRelaunchRunning
  // goes back to sleep.
  relaunch_ = kRelaunchFailed;
  relaunch_.notify_all();
  PostMsg(WM_LAUNCH_FAILED);
}

// Finishes the job without a UI loop: start the update if that has not happened, wait for its
// outcome, then settle who relaunches.
void MainWnd::OnDisplayLost() {
  Log(LOG_LEVEL_ERROR, "MainWnd::OnDisplayLost", __LINE__,
      "the display is gone; going on without the window");
  // The UI loop never runs again: what its messages would have done happens here.
  if (launch_mode_ != 3 && outcome_.Get() == UpdateOutcome::kIdle) {
    // Gone before the window started the update.
    outcome_.Start();
    if (!core_.StartUpdate()) {
      outcome_.Fail();
      core_.ReportError();
    }
  }
  // Mode 3 skips the wait, since no update runs that could end it.
  const UpdateOutcome::State state = launch_mode_ == 3 ? UpdateOutcome::kIdle : outcome_.Wait();
  // relaunch_ is claimed only after a successful update. If the claim fails, the finish message
  // was handled before the display went, and its thread is already relaunching or has failed.
  if (int none = kRelaunchNone;
      state == UpdateOutcome::kDone && !relaunch_.compare_exchange_strong(none, kRelaunchRunning)) {
    // The relaunch thread ends the process once the fresh launcher runs.
    relaunch_.wait(kRelaunchRunning);
    Log(LOG_LEVEL_ERROR, "MainWnd::OnDisplayLost", __LINE__,
        "the updated launcher cannot be started");
    return Quit();
  }
  // Reached with the relaunch claimed by this call, or with no successful update to relaunch for.
  end_update_without_window(core_, state);
}

void MainWnd::Quit() {
  core_.Quit();
}

// Remembers the unscaled size, which ShowFailurePage compares with kFullSize to avoid a needless
// resize.
void MainWnd::ResizeTo(int width, int height) {
  layout_size_ = SIZE{width, height};
  ResizeClientCentered(paint_manager_.ScaleValue(width), paint_manager_.ScaleValue(height));
  ShowWindow(true, true);
}

void MainWnd::StopFrameAnimation() {
  if (launch_frame_ == nullptr) return;
  launch_frame_->Stop();
  while (launch_frame_->IsPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Only the controls of the current update type are reset; the launching page also has its
// animation stopped.
void MainWnd::ResetPageProgress() {
  if (update_type_ == 1 && update_progress_ != nullptr) update_progress_->ResetProgress();
  if (update_type_ == 3) {
    if (launch_progress_ != nullptr) launch_progress_->ResetProgress();
    StopFrameAnimation();
  }
}

void MainWnd::ShowFailurePage(Page page) {
  ResetPageProgress();
  SelectPage(page);
  // The failure pages need the full window: their buttons lie outside the launching page's size.
  if (layout_size_.cx != kFullSize.cx || layout_size_.cy != kFullSize.cy)
    ResizeTo(kFullSize.cx, kFullSize.cy);
}

void MainWnd::SelectPage(Page page) {
  // The page value is used directly as the tab index, so the order of the skin's tabs matters.
  if (tabs_ != nullptr) tabs_->SelectItem(page);
}

// Function and line come from the caller, so that the entry points to the event and not to this
// helper.
void MainWnd::Log(int32_t level, const char* function, int line, const std::string& message) {
  core_.Log(level, __FILE_NAME__, function, line, message);
}
