/*
 * Plays an animation by moving a source rectangle along a strip of frames laid side by side.
 * Layout attributes set the speed, last frame and frame size; Play starts the timer, and each
 * handled tick rewrites the background description.
 */
#include "helper_launcher/wnd/frame_image_ui.h"

#include <cwchar>

#include "dui/ui_attr.h"
#include "dui/ui_paint_manager.h"

using namespace DuiLib;

// The manager must not keep a timer for a control that is gone.
FrameImageUI::~FrameImageUI() {
  if (manager_ != nullptr) manager_->KillTimer(this);
}

CDuiString FrameImageUI::GetClass() const {
  return L"FrameImageUI";
}

void* FrameImageUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"FrameImage") return this;
  return CLabelUI::GetInterface(pstrName);
}

void FrameImageUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"interval") {
    interval_ = std::wcstof(pstrValue, nullptr);
  } else if (name == L"frame") {
    // This is the index of the last frame, not a count: 3 plays frames 0 to 3. Zero or less keeps
    // the earlier value.
    int frame = attr::to_int(pstrValue);
    if (frame > 0) last_frame_ = frame;
  } else if (name == L"autoplay") {
    // Plays at once with the values set so far; an interval set later does not change a timer that
    // already runs.
    Play(CDuiString(pstrValue) == L"true");
  } else if (name == L"default_width") {
    frame_width_ = attr::to_int(pstrValue);
  } else if (name == L"default_height") {
    frame_height_ = attr::to_int(pstrValue);
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
  }
}

void FrameImageUI::Play(bool start) {
  current_frame_ = 0;
  stopped_ = false;
  if (manager_ != nullptr) {
    // Sizes given by attribute are used unscaled. Only a missing one is taken from the control's
    // scaled size, and it is then kept for later plays.
    if (frame_height_ == 0) frame_height_ = manager_->ScaleValue(GetFixedHeight());
    if (frame_width_ == 0) frame_width_ = manager_->ScaleValue(GetFixedWidth());
    // A period under 1 ms would spin the UI thread.
    UINT period = interval_ >= 1.0f ? static_cast<UINT>(interval_) : 1;
    if (start && last_frame_ > 0)
      manager_->SetTimer(this, kTimerId, period);
    else
      manager_->KillTimer(this);
  }
  active_ = true;
}

void FrameImageUI::Stop() {
  stopped_ = true;
  active_ = false;
  if (manager_ != nullptr) manager_->KillTimer(this);
}

void FrameImageUI::StopIfPlaying() {
  if (!active_) return;
  Stop();
}

// For "file='a.png' source='0,0,10,10'" and "10,0,20,10" the result is "file='a.png'
// source='10,0,20,10'". A missing quote or an empty value also gives "".
CDuiString FrameImageUI::ReplaceSource(const CDuiString& description, const CDuiString& source) {
  size_t key = description.find(L"source");
  if (key == CDuiString::npos) return CDuiString();
  size_t open = description.find(L'\'', key);
  if (open == CDuiString::npos) return CDuiString();
  size_t close = description.find(L'\'', open + 1);
  if (close == CDuiString::npos || close == open + 1) return CDuiString();
  CDuiString out = description;
  out.replace(open + 1, close - open - 1, source);
  return out;
}

void FrameImageUI::DoEvent(TEventUI& event) {
  // A tick may still arrive after Stop; it must not move the picture on.
  if (event.Type == UIEVENT_TIMER && stopped_) return;
  if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
    // This tick only rewinds and draws nothing, so the last frame stays for one extra period.
    if (current_frame_ > last_frame_) {
      current_frame_ = 0;
    } else {
      if (GetFixedWidth() != 0) {
        wchar_t source[64];
        // Frame 2 of width 100 and height 80 gives "200,0,300,80". Four ints with their commas
        // need at most 47 characters, so the buffer is large enough.
        std::swprintf(source, 64, L"%d,%d,%d,%d", current_frame_ * frame_width_, 0,
                      (current_frame_ + 1) * frame_width_, frame_height_);
        SetBkImage(ReplaceSource(GetBkImage(), source));
      }
      ++current_frame_;
    }
  }
  CLabelUI::DoEvent(event);
}
