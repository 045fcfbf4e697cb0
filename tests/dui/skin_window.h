// A window over the real layout for the toolkit's tests: a chosen skin source, the launcher's
// control callback, and a record of the fallback the toolkit asked for.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <string>

#include "dui/UIlib.h"
#include "helper_launcher/wnd/control_registry.h"

namespace dui_test {

inline std::wstring skin_folder() {
  return std::wstring(L"" KX_SOURCE_DIR) + L"/skin/";
}

class SkinWindow : public DuiLib::WindowImplBase {
 public:
  SkinWindow(DuiLib::UILIB_RESOURCETYPE type, std::wstring folder, std::wstring zip = L"",
             DuiLib::UILIB_RESOURCETYPE fallback = DuiLib::UILIB_NONE)
      : type_(type), folder_(std::move(folder)), zip_(std::move(zip)), fallback_(fallback) {}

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
  CDuiCallback callback_;
};

// Pixels of a PNG written by a test, ARGB32 (premultiplied) as cairo keeps them.
class Png {
 public:
  explicit Png(const std::string& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface_); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  uint32_t At(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  static int A(uint32_t p) { return p >> 24; }
  static int R(uint32_t p) { return (p >> 16) & 0xFF; }
  static int G(uint32_t p) { return (p >> 8) & 0xFF; }
  static int B(uint32_t p) { return p & 0xFF; }

 private:
  cairo_surface_t* surface_;
};

inline std::string artifact_dir() {
  std::string dir = std::string(KX_BIN_DIR) + "/../test_artifacts/dui";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace dui_test
