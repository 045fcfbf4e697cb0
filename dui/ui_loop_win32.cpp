// The UI loop on the thread's Windows message queue. Timers and posted tasks go to a
// message-only window rather than to the thread, so that they also arrive while a modal loop of
// the system runs (a window being dragged by its caption, a message box).
#include <windows.h>

#include "dui/ui_loop_backend.h"

namespace DuiLib {

namespace {

constexpr UINT kDrainMessage = WM_APP + 1;
constexpr wchar_t kClassName[] = L"KxUiLoop";

class Win32Loop : public UiLoop::Backend {
 public:
  Win32Loop() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Loop::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  }

  uintptr_t StartTimer(unsigned id, unsigned period_ms) override {
    // The timer's id on the window is the loop's: WM_TIMER hands it back.
    SetTimer(window_, id, period_ms, nullptr);
    return id;
  }
  void StopTimer(uintptr_t native) override { KillTimer(window_, native); }
  void WakeToDrain() override { PostMessageW(window_, kDrainMessage, 0, 0); }

  void Run() override {
    bool stopped = false;
    bool* outer = stop_;
    stop_ = &stopped;
    MSG msg;
    while (!stopped && GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
    stop_ = outer;
  }
  void Stop() override {
    if (stop_ != nullptr) *stop_ = true;
  }
  bool Iterate() override {
    MSG msg;
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Dispatch(msg);
      any = true;
    }
    return any;
  }

 private:
  static void Dispatch(const MSG& msg) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kDrainMessage) {
      Drain();
      return 0;
    }
    if (msg == WM_TIMER) {
      if (!Tick(static_cast<unsigned>(w))) KillTimer(hwnd, w);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
  }

  HWND window_ = nullptr;
  bool* stop_ = nullptr;  // the innermost Run's
};

}  // namespace

UiLoop::Backend* UiLoop::Backend::Make() {
  return new Win32Loop();
}

}  // namespace DuiLib
