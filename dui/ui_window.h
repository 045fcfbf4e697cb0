// The window base: a native window (see WindowHost) around one paint manager, thread-safe posting
// of window messages to the UI thread, and the skin loading and hooks that windows override.
#pragma once

#include <memory>
#include <span>

#include "dui/ui_base.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_skin_source.h"
#include "dui/ui_window_host.h"

namespace DuiLib {

enum class HostKind { kAuto, kNative, kOffscreen };

// Ends the UI loop; CPaintManagerUI::MessageLoop returns the code. Any thread.
void PostQuitMessage(int code);

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  // Which host later Create calls make (kNative: the platform's window, GTK or Win32; kAuto: the
  // native one when a display opens, else offscreen).
  static void SetHostKind(HostKind kind);

  virtual LPCTSTR GetWindowClassName() const = 0;
  // Creates the native window, hidden; false when it cannot be made.
  bool Create(CWindowWnd* parent, LPCTSTR name, DWORD style = 0, DWORD ex_style = 0);
  WindowHost* GetHWND() const { return host_.get(); }
  void ShowWindow(bool show = true, bool focus = true);
  void CenterWindow();
  // Client size in device pixels.
  void ResizeClient(int cx, int cy);
  // Client size in device pixels, centred on the screen, as one change the user sees.
  void ResizeClientCentered(int cx, int cy);
  // The images of an icon file (.ico) as the window's icon.
  void SetIcon(std::span<const unsigned char> ico);
  void Close() { SendMsg(kMsgClose); }

  // Queues a message for HandleMessage on the UI thread; safe from any thread. (Not PostMessage
  // and SendMessage, which windows.h defines as macros.)
  bool PostMsg(UINT msg, WPARAM w = 0, LPARAM l = 0);
  // Handles a message now; UI thread only.
  LRESULT SendMsg(UINT msg, WPARAM w = 0, LPARAM l = 0) { return HandleMessage(msg, w, l); }
  virtual LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l);
  virtual void OnFinalMessage() {}
  // The display went away under the window: nothing of it can be drawn or clicked any more and
  // the UI loop never runs again. Called on the UI thread; a window with work to finish finishes
  // it here. When it returns, the process ends with exit code 1.
  virtual void OnDisplayLost() {}

 protected:
  // Prepares the content before the native window exists; false stops the creation.
  virtual bool OnCreate() { return true; }
  virtual CPaintManagerUI* GetManager() = 0;
  virtual void OnHostCreated() {}

  std::unique_ptr<WindowHost> host_;

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  CPaintManagerUI& GetPaintManager() { return paint_manager_; }

  // Hooks of a concrete window.
  virtual CDuiString GetSkinFile() = 0;
  virtual CDuiString GetSkinFolder() { return CDuiString(); }
  virtual CDuiString GetZIPFileName() const { return CDuiString(); }
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  virtual UINT GetResourceID() const { return 0; }
  // Asked when the layout cannot be built from the chosen source, or the skin is not usable;
  // UILIB_NONE gives up.
  virtual UILIB_RESOURCETYPE GetDefaultResourceType() const { return UILIB_NONE; }
  // Where the images that the chosen skin lacks come from; UILIB_NONE: nowhere.
  virtual UILIB_RESOURCETYPE GetImageFallbackType() const { return UILIB_NONE; }
  // Asked once the layout of the chosen source is built: false sends the window to the default
  // source. The toolkit asks for every image the layout names.
  virtual bool IsSkinUsable();
  virtual void InitWindow() {}
  virtual void OnClick(TNotifyUI& msg) { (void)msg; }
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCTSTR pstrClass) override;
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, BOOL& handled);
  // The close request (kMsgClose); the default destroys the window.
  virtual LRESULT OnClose(UINT msg, WPARAM w, LPARAM l, BOOL& handled);
  // No skin could be loaded at all: the default reports it and ends the process with exit code 1.
  virtual void OnSkinLoadFailed();

  LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override;

  // The source a resource type names for this window; nullptr when it cannot be opened.
  std::shared_ptr<SkinSource> OpenSkinSource(UILIB_RESOURCETYPE type);

 protected:
  bool OnCreate() override;
  CPaintManagerUI* GetManager() override { return &paint_manager_; }
  void OnHostCreated() override;

  CPaintManagerUI paint_manager_;

 private:
  bool BuildFrom(UILIB_RESOURCETYPE type, UILIB_RESOURCETYPE image_fallback);
};

}  // namespace DuiLib
