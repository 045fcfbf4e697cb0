#include "dui/ui_rich_edit.h"

#include <algorithm>

#include "dui/ui_attr.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_render.h"

namespace DuiLib {

namespace {

// Measuring needs a pango context but no target: a tiny scratch surface serves.
struct ScratchContext {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  ~ScratchContext() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

}  // namespace

CRichEditUI::CRichEditUI() {
  text_style_ = DT_LEFT | DT_TOP | DT_WORDBREAK;
}

CRichEditUI::~CRichEditUI() = default;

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
    UpdateScrollRange();
  } else if (name == L"hscrollbar" || name == L"autohscroll" || name == L"autovscroll" ||
             name == L"multiline" || name == L"rich" || name == L"wantreturn") {
    // A read-only viewer: editing and horizontal scrolling switches have nothing to change.
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
    if (name == L"font" || name == L"textpadding") UpdateScrollRange();
  }
}

void CRichEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CLabelUI::SetManager(manager, parent);
  if (vscroll_) vscroll_->SetManager(manager, this);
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

int CRichEditUI::GetContentHeight() const {
  if (manager_ == nullptr || text_.empty()) return 0;
  ScratchContext scratch;
  PangoLayout* layout = make_text_layout(scratch.cr, text_, manager_->GetFont(font_),
                                         manager_->GetScale(), TextRect().Width(), word_wrap_);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return h;
}

int CRichEditUI::LineHeight() const {
  return manager_ ? manager_->ScaleValue(manager_->GetFont(font_).size) * 3 / 2 : 18;
}

void CRichEditUI::UpdateScrollRange() {
  int view = TextRect().Height();
  int range = std::max(0, GetContentHeight() - view);
  if (vscroll_) vscroll_->SetScrollRange(range, view);
  SetScrollPos(std::min(scroll_pos_, range));
}

void CRichEditUI::SetScrollPos(int pos) {
  int range = std::max(0, GetContentHeight() - TextRect().Height());
  pos = std::clamp(pos, 0, range);
  scroll_pos_ = pos;
  if (vscroll_) vscroll_->SetScrollPos(pos);
  Invalidate();
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // A viewer that is disabled against editing still scrolls: the notes must stay readable.
    SetScrollPos(scroll_pos_ + (event.wParam ? 3 : -3) * LineHeight());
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
  if (manager_ == nullptr || text_.empty()) return;
  RECT rc = TextRect();
  PangoLayout* layout = make_text_layout(cr, text_, manager_->GetFont(font_), manager_->GetScale(),
                                         rc.Width(), word_wrap_);
  pango_layout_set_alignment(layout, (text_style_ & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                     : (text_style_ & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                : PANGO_ALIGN_LEFT);
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr);
  set_source_color(cr, text_color_);
  cairo_move_to(cr, rc.left, rc.top - scroll_pos_);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void CRichEditUI::PaintStatusImage(cairo_t* cr) {
  if (vscroll_) vscroll_->DoPaint(cr);
}

}  // namespace DuiLib
