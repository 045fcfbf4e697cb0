// The base of every control: name, floating position and size, visibility, background colour and
// image, text, attributes set by name, events and painting.
#pragma once

#include "dui/ui_base.h"

namespace DuiLib {

class CPaintManagerUI;
class Canvas;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetClass() const;
  // The control itself when it is of the named kind ("Control", "Label", ...), else nullptr.
  virtual void* GetInterface(LPCTSTR pstrName);

  const CDuiString& GetName() const { return name_; }
  void SetName(const CDuiString& name);

  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);
  CPaintManagerUI* GetManager() const { return manager_; }
  CControlUI* GetParent() const { return parent_; }

  // Layout pixels (scaled by the manager's DPI when laid out).
  bool IsFloat() const { return float_; }
  void SetFloat(bool value);
  SIZE GetFixedXY() const { return fixed_xy_; }
  void SetFixedXY(SIZE xy);
  int GetFixedWidth() const { return fixed_width_; }
  void SetFixedWidth(int width);
  int GetFixedHeight() const { return fixed_height_; }
  void SetFixedHeight(int height);

  // Device pixels inside the window.
  const RECT& GetPos() const { return pos_; }
  virtual void SetPos(const RECT& rc);

  virtual bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  virtual CDuiString GetText() const { return text_; }
  virtual void SetText(const CDuiString& text);

  DWORD GetBkColor() const { return bk_color_; }
  void SetBkColor(DWORD argb);
  const CDuiString& GetBkImage() const { return bk_image_; }
  void SetBkImage(const CDuiString& description);

  virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  void ApplyAttributeList(const CDuiString& list);

  virtual void DoEvent(TEventUI& event);
  void Event(TEventUI& event) { DoEvent(event); }
  virtual void DoPaint(Canvas& canvas);
  // The deepest visible control at point p (device pixels) that takes mouse input.
  virtual CControlUI* FindControlAt(POINT p);
  virtual CControlUI* FindControl(const CDuiString& name);

  void Invalidate();

 protected:
  virtual void PaintBkColor(Canvas& canvas);
  virtual void PaintBkImage(Canvas& canvas);
  virtual void PaintStatusImage(Canvas& canvas) { (void)canvas; }
  virtual void PaintText(Canvas& canvas) { (void)canvas; }
  // Draws an image description inside the control; false when the image cannot be loaded.
  bool DrawImage(Canvas& canvas, const CDuiString& description, const RECT* area = nullptr);
  // Relayouts after a change of position attributes.
  void NeedParentUpdate();

  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  CDuiString name_;
  CDuiString text_;
  RECT pos_;
  bool float_ = false;
  SIZE fixed_xy_;
  int fixed_width_ = 0;
  int fixed_height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  DWORD bk_color_ = 0;
  CDuiString bk_image_;
};

}  // namespace DuiLib
