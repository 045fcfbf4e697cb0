// Owns the control tree of one window and what its controls share: size and caption area, DPI,
// fonts, default attribute styles, the skin source and its image cache, per-control timers,
// notifications, invalidation and painting.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "dui/ui_base.h"
#include "dui/ui_canvas.h"
#include "dui/ui_image.h"
#include "dui/ui_render.h"
#include "dui/ui_skin_source.h"

namespace DuiLib {

class CControlUI;

// Finds a resource embedded in the program by type and id; an empty span when there is none.
using ResourceFinder = std::span<const unsigned char> (*)(std::wstring_view type, uint16_t id);

class CPaintManagerUI {
 public:
  // The program whose embedded resources (the zipped skin) windows read, as a Windows program
  // hands the toolkit its instance; the host's own table until set. A toolkit in a module loaded
  // at run time gets the finder of the program that loaded it.
  static void SetInstance(ResourceFinder finder);
  // (Not FindResource, which windows.h defines as a macro.)
  static std::span<const unsigned char> FindProgramResource(std::wstring_view type, uint16_t id);

  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Takes ownership of the tree and lays it out in the current client size.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return root_; }
  CControlUI* FindControl(const CDuiString& name) const;
  CControlUI* FindControl(POINT p) const;

  // Window attributes of the layout, in layout pixels.
  SIZE GetInitSize() const { return init_size_; }
  void SetInitSize(int cx, int cy) { init_size_ = SIZE{cx, cy}; }
  const RECT& GetCaptionRect() const { return caption_; }
  void SetCaptionRect(const RECT& rc) { caption_ = rc; }
  bool IsLayered() const { return layered_; }
  void SetLayered(bool layered) { layered_ = layered; }
  // True at p (device pixels) when a press there should drag the window.
  bool IsInCaption(POINT p) const;

  // Client size in device pixels; lays out the tree again.
  void SetClientSize(int cx, int cy);
  SIZE GetClientSize() const { return client_size_; }
  // Counts the layouts of the tree: a host that follows the drawing's outline (a window shaped
  // to its rounded corners) looks again when it changes.
  unsigned GetLayoutCount() const { return layout_count_; }

  int GetDPI() const { return dpi_; }
  // Changes the scale of everything; the owner resizes its window by `on_dpi_change`.
  void SetDPI(int dpi);
  int GetScale() const { return dpi_ * 100 / 96; }
  int ScaleValue(int value) const;
  RECT ScaleRect(const RECT& rc) const;
  // The DPI of the main monitor as the display reports it (96 without a display).
  static int GetMainMonitorDPI();

  void AddFont(int id, const TFontInfo& font);
  void SetDefaultFont(const CDuiString& name, int size, bool bold, bool underline, bool italic);
  // The font of id, the default font when there is none.
  const TFontInfo& GetFont(int id) const;

  void AddDefaultAttributeList(const CDuiString& control_name, const CDuiString& list);
  CDuiString GetDefaultAttributeList(const CDuiString& control_name) const;

  // A new skin: its source, and where images it lacks come from (a channel skin borrows those
  // of the embedded one). Forgets the window settings, fonts, styles and images of the last skin.
  void SetSkinSource(std::shared_ptr<SkinSource> source,
                     std::shared_ptr<SkinSource> image_fallback = nullptr);
  const SkinSource* GetSkinSource() const { return source_.get(); }
  // The decoded PNG of a skin file, cached; nullptr when neither the skin nor its fallback holds
  // it as a PNG within the size limits (ui_image_limits.h).
  const Image* GetImage(const CDuiString& file);
  // True when GetImage would find a PNG within the limits, from its header alone.
  bool HasImage(const CDuiString& file) const;
  // The image files the layout names (the builder records them).
  void AddImageReference(const CDuiString& file) { image_references_.insert(file); }
  const std::set<CDuiString>& GetImageReferences() const { return image_references_; }
  // Draws an image description's image into rect (device pixels).
  bool DrawImage(Canvas& canvas, const TImageDrawUI& draw, const RECT& rect);
  const ScaledImageCache& GetScaledImages() const { return scaled_; }

  // Timer events arrive in the control's DoEvent on the UI thread; a second SetTimer with the
  // same id restarts the period.
  bool SetTimer(CControlUI* control, UINT id, UINT elapse_ms);
  bool KillTimer(CControlUI* control, UINT id);
  void KillTimer(CControlUI* control);
  bool HasTimer(CControlUI* control, UINT id) const;

  void AddNotifier(INotifyUI* notifier);
  void RemoveNotifier(INotifyUI* notifier);
  void SendNotify(CControlUI* control, LPCTSTR type, WPARAM w = 0, LPARAM l = 0);

  // Mouse input in device pixels, from the host.
  void OnMouseMove(POINT p);
  void OnMouseLeave();
  void OnButtonDown(POINT p);
  void OnButtonUp(POINT p);
  // delta: kWheelDelta for one notch of the wheel, positive down; smooth scrolling sends parts.
  void OnWheel(POINT p, int delta);

  void Invalidate();
  // Only rect (device pixels) needs drawing again.
  void Invalidate(const RECT& rect);
  // The handler gets the rectangle to draw again; the whole client area for Invalidate().
  void SetInvalidateHandler(std::function<void(const RECT&)> handler) {
    on_invalidate_ = std::move(handler);
  }
  void SetDpiChangeHandler(std::function<void(int old_dpi, int new_dpi)> handler) {
    on_dpi_change_ = std::move(handler);
  }
  void NeedUpdate();
  // Draws the whole tree (what lies inside the canvas's clip).
  void Paint(Canvas& canvas);

  // Runs the UI loop until PostQuitMessage; answers its code.
  static int MessageLoop();

  // Called by a control that goes away: drops its timers and any pointer to it.
  void ReapObjects(CControlUI* control);

 private:
  void SendMouse(CControlUI* control, int type, POINT p);

  CControlUI* root_ = nullptr;
  SIZE init_size_;
  SIZE client_size_;
  RECT caption_;
  bool layered_ = false;
  int dpi_ = 96;
  std::map<int, TFontInfo> fonts_;
  TFontInfo default_font_;
  std::map<CDuiString, CDuiString> default_attributes_;
  std::shared_ptr<SkinSource> source_;
  std::shared_ptr<SkinSource> image_fallback_;
  std::map<CDuiString, std::unique_ptr<Image>> images_;
  std::set<CDuiString> image_references_;
  ScaledImageCache scaled_;
  unsigned layout_count_ = 0;
  std::map<std::pair<CControlUI*, UINT>, unsigned> timers_;
  std::vector<INotifyUI*> notifiers_;
  CControlUI* hover_ = nullptr;
  CControlUI* pressed_ = nullptr;
  std::function<void(const RECT&)> on_invalidate_;
  std::function<void(int, int)> on_dpi_change_;
};

}  // namespace DuiLib
