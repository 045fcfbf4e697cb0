// A window over the real layout for the toolkit's tests: a chosen skin source, the launcher's
// control callback, and a record of the fallback the toolkit asked for.
#pragma once

#include <filesystem>
#include <string>

#include "dui/UIlib.h"
#include "helper_launcher/wnd/control_registry.h"
#include "support/png.h"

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

using kx_test::Png;

inline std::string artifact_dir() {
  std::string dir = std::string(KX_BIN_DIR) + "/../test_artifacts/dui";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace dui_test
