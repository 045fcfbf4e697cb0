// A button: normal, hot, pushed and disabled images, and a "click" notification when released
// over itself after a press.
#pragma once

#include "dui/ui_label.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
 public:
  enum State { kNormal, kHot, kPushed };

  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoEvent(TEventUI& event) override;
  State GetState() const { return state_; }

 protected:
  void PaintStatusImage(Canvas& canvas) override;

 private:
  void SetState(State state);

  State state_ = kNormal;
  bool captured_ = false;
  CDuiString normal_image_;
  CDuiString hot_image_;
  CDuiString pushed_image_;
  CDuiString disabled_image_;
};

}  // namespace DuiLib
