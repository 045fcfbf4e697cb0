// A window over the real layout for the toolkit's tests: a chosen skin source, the launcher's
// control callback, and a record of the fallback the toolkit asked for.
#pragma once

#include <filesystem>
#include <string>

#include "dui/UIlib.h"
#include "helper_launcher/wnd/control_registry.h"
#include "helper_launcher/wnd/frame_image_ui.h"
#include "helper_launcher/wnd/launch_progress_ui.h"
#include "helper_launcher/wnd/update_progress_ui.h"
#ifndef _WIN32
#include "support/png.h"  // read with cairo
#endif

namespace dui_test {

inline std::wstring skin_folder() {
  return std::wstring(L"" KX_SOURCE_DIR) + L"/skin/";
}

class SkinWindow : public DuiLib::WindowImplBase {
 public:
  SkinWindow(DuiLib::UILIB_RESOURCETYPE type, std::wstring folder, std::wstring zip = L"",
             DuiLib::UILIB_RESOURCETYPE fallback = DuiLib::UILIB_NONE,
             DuiLib::UILIB_RESOURCETYPE image_fallback = DuiLib::UILIB_NONE)
      : type_(type),
        folder_(std::move(folder)),
        zip_(std::move(zip)),
        fallback_(fallback),
        image_fallback_(image_fallback) {}

  DuiLib::LPCTSTR GetWindowClassName() const override { return L"TV_HELPER_WND"; }
  DuiLib::CDuiString GetSkinFile() override { return L"layout/MainWnd.xml"; }
  DuiLib::CDuiString GetSkinFolder() override { return folder_; }
  DuiLib::CDuiString GetZIPFileName() const override { return zip_; }
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return type_; }
  DuiLib::UINT GetResourceID() const override { return 129; }
  DuiLib::UILIB_RESOURCETYPE GetDefaultResourceType() const override {
    ++fallback_asked_;
    return fallback_;
  }
  DuiLib::UILIB_RESOURCETYPE GetImageFallbackType() const override { return image_fallback_; }
  DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR cls) override {
    return callback_.CreateControl(cls);
  }
  void OnSkinLoadFailed() override { skin_failed_ = true; }
  void OnClick(DuiLib::TNotifyUI& msg) override { clicked_ += msg.pSender->GetName() + L";"; }

  template <class T>
  T* Find(const wchar_t* name) {
    return dynamic_cast<T*>(paint_manager_.FindControl(name));
  }
  bool SelectPage(int index) {
    auto* tabs = Find<DuiLib::CTabLayoutUI>(L"MainTab");
    return tabs != nullptr && tabs->SelectItem(index);
  }

  mutable int fallback_asked_ = 0;
  bool skin_failed_ = false;
  std::wstring clicked_;

 private:
  DuiLib::UILIB_RESOURCETYPE type_;
  std::wstring folder_;
  std::wstring zip_;
  DuiLib::UILIB_RESOURCETYPE fallback_;
  DuiLib::UILIB_RESOURCETYPE image_fallback_;
  CDuiCallback callback_;
};

#ifndef _WIN32
using kx_test::Png;
#endif

inline std::string artifact_dir() {
  std::string dir = std::string(KX_BIN_DIR) + "/../test_artifacts/dui";
  std::filesystem::create_directories(dir);
  return dir;
}

// Release notes as the update page shows them: Chinese and Latin text, lines that wrap.
inline constexpr wchar_t kNotes[] =
    L"【新增】游戏助手支持全新的战绩分析面板，一键查看近期对局。\n"
    L"【优化】启动速度提升约 30%，内存占用进一步降低。\n"
    L"【优化】下载引擎支持断点续传，网络波动时更稳定。\n"
    L"【修复】修复部分情况下悬浮窗位置异常的问题。\n"
    L"【修复】修复高分屏下部分文字显示模糊的问题。\n"
    L"Fixes for high-DPI screens and faster start-up.";

// A timer event of id, as the UI loop delivers it.
inline void tick(DuiLib::CControlUI* control, DuiLib::UINT id) {
  DuiLib::TEventUI event;
  event.Type = DuiLib::UIEVENT_TIMER;
  event.pSender = control;
  event.wParam = id;
  control->Event(event);
}

// A page of the real layout in an offscreen window at a DPI; the launching page in its small size.
class Page {
 public:
  Page(int page, int dpi) : k_(dpi / 96), wnd_(DuiLib::UILIB_FILE, skin_folder()) {
    DuiLib::CWindowWnd::SetHostKind(DuiLib::HostKind::kOffscreen);
    ok_ = wnd_.Create(nullptr, L"render");
    if (!ok_) return;
    DuiLib::CPaintManagerUI& pm = wnd_.GetPaintManager();
    pm.SetDPI(dpi);
    ok_ = wnd_.SelectPage(page);
    if (page == 3) wnd_.ResizeClient(pm.ScaleValue(240), pm.ScaleValue(260));
  }
  // The path of the picture written, empty when none could be.
  std::string Render(const std::string& name) {
    std::string path = artifact_dir() + "/" + name + ".png";
    return wnd_.GetHWND()->SaveScreenshot(path) ? path : std::string();
  }
  // Shows what the page draws: texts, a bar partly done, a button under the pointer, a frame of
  // the animation, and with long notes, the notes' scroll bar.
  void ShowEverything(int index, bool long_notes = true) {
    if (index == 0) {
      wnd_.Find<DuiLib::CRichEditUI>(L"content")
          ->SetText(long_notes ? std::wstring(kNotes) + L"\n" + kNotes : std::wstring(kNotes));
      auto* bar = wnd_.Find<UpdateProgressUI>(L"dl_progress");
      bar->Bind(1);
      bar->SetProgress(1000, 250);
      tick(bar, UpdateProgressUI::kTimerId);
    } else if (index == 1) {
      const DuiLib::RECT& retry = wnd_.Find<DuiLib::CControlUI>(L"retry_btn")->GetPos();
      wnd_.GetPaintManager().OnMouseMove(
          DuiLib::POINT{(retry.left + retry.right) / 2, retry.top + 5});
    } else if (index == 3) {
      auto* bar = wnd_.Find<LaunchProgressUI>(L"launch_progress");
      bar->Bind(3);
      bar->SetProgress(1000, 250);
      tick(bar, LaunchProgressUI::kTimerId);
      auto* frame = wnd_.Find<FrameImageUI>(L"launch_frame");
      frame->Play(true);
      for (int i = 0; i < 5; ++i) tick(frame, FrameImageUI::kTimerId);
    }
  }
  // Device pixels a layout pixel, for DPIs of whole multiples of 96.
  int k() const { return k_; }
  bool ok() const { return ok_; }
  SkinWindow& wnd() { return wnd_; }

 private:
  int k_;
  SkinWindow wnd_;
  bool ok_ = false;
};

}  // namespace dui_test
