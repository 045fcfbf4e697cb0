// A frame-by-frame animation: the background image is one strip of frames, and a timer moves
// the "source" rectangle of the background description from frame to frame.
#pragma once

#include "dui/ui_label.h"

class FrameImageUI : public DuiLib::CLabelUI {
 public:
  static constexpr DuiLib::UINT kTimerId = 1003;

  ~FrameImageUI() override;
  DuiLib::CDuiString GetClass() const override;
  void* GetInterface(DuiLib::LPCTSTR pstrName) override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void SetAttribute(DuiLib::LPCTSTR pstrName, DuiLib::LPCTSTR pstrValue) override;

  // Restarts at frame 0; with start, runs the timer when there is a last frame.
  void Play(bool start);
  void Stop();
  bool IsPlaying() const { return active_; }
  // The window's last stop: acts only while playing.
  void StopIfPlaying();

  int GetCurrentFrame() const { return current_frame_; }
  int GetFrameWidth() const { return frame_width_; }
  int GetFrameHeight() const { return frame_height_; }

  // The description with the value of its "source" part replaced; "" when it has none.
  static DuiLib::CDuiString ReplaceSource(const DuiLib::CDuiString& description,
                                          const DuiLib::CDuiString& source);

 private:
  float interval_ = 50.0f;
  int current_frame_ = 0;
  int last_frame_ = 0;
  bool stopped_ = false;
  bool active_ = false;
  int frame_width_ = 0;
  int frame_height_ = 0;
};
