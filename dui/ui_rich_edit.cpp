#include "dui/ui_rich_edit.h"

#include <algorithm>
#include <vector>

#include "dui/ui_attr.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_render.h"

namespace DuiLib {

CRichEditUI::CRichEditUI() {
  text_style_ = DT_LEFT | DT_TOP | DT_WORDBREAK;
}

CRichEditUI::~CRichEditUI() {
  DropLayout();
}

CDuiString CRichEditUI::GetClass() const {
  return L"RichEditUI";
}

void* CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == L"RichEdit") return this;
  return CLabelUI::GetInterface(pstrName);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  CDuiString value(pstrValue);
  if (name == L"vscrollbar") {
    if (attr::to_bool(value) && !vscroll_) {
      vscroll_ = std::make_unique<CScrollBarUI>();
      vscroll_->SetManager(manager_, this);
      vscroll_->SetOwnerScroll([this](int pos) { SetScrollPos(pos); });
      if (manager_ != nullptr)
        vscroll_->ApplyAttributeList(manager_->GetDefaultAttributeList(L"VScrollBar"));
    } else if (!attr::to_bool(value)) {
      vscroll_.reset();
    }
    SetPos(pos_);
  } else if (name == L"readonly") {
    read_only_ = attr::to_bool(value);
  } else if (name == L"wordwrap") {
    word_wrap_ = attr::to_bool(value);
    DropLayout();
    UpdateScrollRange();
  } else if (name == L"hscrollbar" || name == L"autohscroll" || name == L"autovscroll" ||
             name == L"multiline" || name == L"rich" || name == L"wantreturn") {
    // A read-only viewer: editing and horizontal scrolling switches have nothing to change.
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
    if (name == L"font" || name == L"textpadding" || name == L"align") {
      DropLayout();
      UpdateScrollRange();
    }
  }
}

void CRichEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CLabelUI::SetManager(manager, parent);
  if (vscroll_) vscroll_->SetManager(manager, this);
  DropLayout();
}

void CRichEditUI::SetPos(const RECT& rc) {
  CLabelUI::SetPos(rc);
  if (vscroll_ && manager_ != nullptr) {
    int w = manager_->ScaleValue(vscroll_->GetFixedWidth());
    vscroll_->SetPos(RECT{rc.right - w, rc.top, rc.right, rc.bottom});
  }
  UpdateScrollRange();
}

void CRichEditUI::SetText(const CDuiString& text) {
  CLabelUI::SetText(text);
  DropLayout();
  scroll_pos_ = 0;
  UpdateScrollRange();
}

RECT CRichEditUI::TextRect() const {
  RECT rc = pos_;
  if (manager_ == nullptr) return rc;
  RECT pad = manager_->ScaleRect(text_padding_);
  rc.left += pad.left;
  rc.top += pad.top;
  rc.right -= pad.right;
  rc.bottom -= pad.bottom;
  if (vscroll_) rc.right -= manager_->ScaleValue(vscroll_->GetFixedWidth()) + 2;
  return rc;
}

void CRichEditUI::DropLayout() {
  if (layout_ != nullptr) g_object_unref(layout_);
  layout_ = nullptr;
}

PangoLayout* CRichEditUI::Layout() {
  if (manager_ == nullptr || text_.empty()) return nullptr;
  const int width = TextRect().Width();
  if (layout_ != nullptr && width == layout_width_ && manager_->GetScale() == layout_scale_)
    return layout_;
  DropLayout();
  layout_width_ = width;
  layout_scale_ = manager_->GetScale();
  layout_ =
      make_kept_text_layout(text_, manager_->GetFont(font_), layout_scale_, width, word_wrap_);
  pango_layout_set_alignment(layout_, (text_style_ & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                      : (text_style_ & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
  ++layouts_made_;
  return layout_;
}

int CRichEditUI::GetContentHeight() {
  PangoLayout* layout = Layout();
  if (layout == nullptr) return 0;
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return h;
}

void CRichEditUI::UpdateScrollRange() {
  std::vector<int> tops;
  if (PangoLayout* layout = Layout()) {
    PangoLayoutIter* line = pango_layout_get_iter(layout);
    do {
      PangoRectangle extent;
      pango_layout_iter_get_line_extents(line, nullptr, &extent);
      tops.push_back(PANGO_PIXELS_FLOOR(extent.y));
    } while (pango_layout_iter_next_line(line));
    pango_layout_iter_free(line);
  }
  const int view = TextRect().Height();
  lines_.SetLines(std::move(tops), GetContentHeight(), view);
  if (vscroll_) vscroll_->SetScrollRange(lines_.Range(), view);
  SetScrollPos(std::min(scroll_pos_, lines_.Range()));
}

void CRichEditUI::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, lines_.Range());
  if (vscroll_) vscroll_->SetScrollPos(pos);
  if (pos == scroll_pos_) return;
  scroll_pos_ = pos;
  Invalidate();
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // A viewer that is disabled against editing still scrolls: the notes must stay readable.
    const int turn = event.lParam > 0 ? static_cast<int>(event.lParam) : kWheelDelta;
    SetScrollPos(lines_.Wheel(scroll_pos_, event.wParam ? turn : -turn));
    return;
  }
  CLabelUI::DoEvent(event);
}

CControlUI* CRichEditUI::FindControlAt(POINT p) {
  if (!IsVisible() || !pos_.Contains(p)) return nullptr;
  if (vscroll_ && vscroll_->GetPos().Contains(p)) return vscroll_.get();
  return this;
}

void CRichEditUI::PaintText(cairo_t* cr) {
  PangoLayout* layout = Layout();
  if (layout == nullptr) return;
  RECT rc = TextRect();
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr);
  set_source_color(cr, text_color_);
  cairo_move_to(cr, rc.left, rc.top - scroll_pos_);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

void CRichEditUI::PaintStatusImage(cairo_t* cr) {
  if (vscroll_) vscroll_->DoPaint(cr);
}

}  // namespace DuiLib
