// Controls that hold controls: the plain container (children fill it), the vertical layout
// (children stacked top to bottom) and the tab layout (one visible page). Floating children sit
// at their fixed offset and size in every kind.
#pragma once

#include <vector>

#include "dui/ui_control.h"

namespace DuiLib {

class CContainerUI : public CControlUI {
 public:
  ~CContainerUI() override;
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;

  // Takes ownership.
  virtual bool Add(CControlUI* control);
  int GetCount() const { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* control) const;

  void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
  void SetPos(const RECT& rc) override;
  void DoPaint(Canvas& canvas) override;
  CControlUI* FindControlAt(POINT p) override;
  CControlUI* FindControl(const CDuiString& name) override;

 protected:
  // The rectangle of a floating child inside rc.
  RECT FloatPos(CControlUI* child, const RECT& rc) const;
  // Lays out the children that do not float.
  virtual void LayoutFlow(const RECT& rc);

  std::vector<CControlUI*> items_;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;

 protected:
  void LayoutFlow(const RECT& rc) override;
};

class CTabLayoutUI : public CContainerUI {
 public:
  CDuiString GetClass() const override;
  void* GetInterface(LPCTSTR pstrName) override;
  bool Add(CControlUI* control) override;
  int GetCurSel() const { return cur_sel_; }
  bool SelectItem(int index);
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 private:
  int cur_sel_ = 0;
};

}  // namespace DuiLib
