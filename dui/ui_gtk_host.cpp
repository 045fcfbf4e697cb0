#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "dui/ui_paint_manager.h"
#include "dui/ui_window.h"
#include "dui/ui_window_host.h"
#include "host/text.h"

namespace DuiLib {

namespace {

bool gtk_ready() {
  static const bool ready = [] {
    // GTK would switch the process to the user's locale, where the "%.1f" texts of the window
    // could print a decimal comma; the process keeps the "C" locale it started with.
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

GdkMonitor* primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// The toolkit lays out and draws in device pixels (its DPI already holds the monitor's scale
// factor); GTK sizes windows and reports input in logical pixels. This host converts between the
// two, once, so that a scaled desktop (GDK_SCALE=2) gets a window of the layout's device size.
class GtkHost : public WindowHost {
 public:
  GtkHost(CWindowWnd* owner, CPaintManagerUI* manager, const CDuiString& class_name,
          const CDuiString& title)
      : owner_(owner), manager_(manager) {
    GdkMonitor* monitor = primary_monitor();
    scale_ = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::string name = host::wide_to_utf8(class_name);
    gtk_widget_set_name(window_, name.c_str());
    // The window class names the window for the desktop and for tools that look for it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(window_), name.c_str(), name.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(GTK_WINDOW(window_), host::wide_to_utf8(title).c_str());
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    if (manager_->IsLayered()) {
      GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_));
      if (rgba != nullptr) gtk_widget_set_visual(window_, rgba);
      gtk_widget_set_app_paintable(window_, TRUE);
    }
    area_ = gtk_drawing_area_new();
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(window_), area_);
    g_signal_connect(area_, "draw", G_CALLBACK(&GtkHost::OnDraw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(&GtkHost::OnPress), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(&GtkHost::OnRelease), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&GtkHost::OnMotion), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(&GtkHost::OnLeave), this);
    g_signal_connect(area_, "scroll-event", G_CALLBACK(&GtkHost::OnScroll), this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(&GtkHost::OnAllocate), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkHost::OnDelete), this);
  }

  ~GtkHost() override { gtk_widget_destroy(window_); }

  void SetSize(int cx, int cy) override {
    gtk_widget_set_size_request(area_, Logical(cx), Logical(cy));
    gtk_window_resize(GTK_WINDOW(window_), Logical(cx), Logical(cy));
    manager_->SetClientSize(cx, cy);
  }
  SIZE GetSize() const override { return manager_->GetClientSize(); }

  void Center() override {
    GdkMonitor* monitor = primary_monitor();
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    SIZE size = GetSize();
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - Logical(size.cx)) / 2,
                    area.y + (area.height - Logical(size.cy)) / 2);
  }

  void Show(bool show, bool focus) override {
    if (!show) return gtk_widget_hide(window_);
    gtk_widget_show_all(window_);
    gtk_window_deiconify(GTK_WINDOW(window_));
    if (focus) gtk_window_present(GTK_WINDOW(window_));
  }
  bool IsVisible() const override { return gtk_widget_get_visible(window_); }
  void Minimize() override { gtk_window_iconify(GTK_WINDOW(window_)); }
  bool IsMinimized() const override {
    GdkWindow* w = gtk_widget_get_window(window_);
    return w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED);
  }
  void BringToFront() override { gtk_window_present(GTK_WINDOW(window_)); }
  void SetResizable(bool resizable) override {
    gtk_window_set_resizable(GTK_WINDOW(window_), resizable);
  }
  void Invalidate() override { gtk_widget_queue_draw(area_); }

  bool SaveScreenshot(const std::string& png_path) override {
    GdkWindow* w = gtk_widget_get_window(area_);
    if (w == nullptr || !gtk_widget_get_mapped(area_)) return false;
    SIZE size = GetSize();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(w, 0, 0, Logical(size.cx), Logical(size.cy));
    if (shot == nullptr) return false;
    bool ok = gdk_pixbuf_save(shot, png_path.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return ok;
  }

 private:
  int Logical(int device) const { return (device + scale_ - 1) / scale_; }
  POINT At(double x, double y) const { return POINT{int(x * scale_), int(y * scale_)}; }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkHost* self) {
    cairo_save(cr);
    cairo_scale(cr, 1.0 / self->scale_, 1.0 / self->scale_);
    self->manager_->Paint(cr);
    cairo_restore(cr);
    return TRUE;
  }
  static gboolean OnPress(GtkWidget*, GdkEventButton* e, GtkHost* self) {
    if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return TRUE;
    POINT p = self->At(e->x, e->y);
    if (self->manager_->IsInCaption(p)) {
      gtk_window_begin_move_drag(GTK_WINDOW(self->window_), e->button, int(e->x_root),
                                 int(e->y_root), e->time);
      return TRUE;
    }
    self->manager_->OnButtonDown(p);
    return TRUE;
  }
  static gboolean OnRelease(GtkWidget*, GdkEventButton* e, GtkHost* self) {
    if (e->button == 1) self->manager_->OnButtonUp(self->At(e->x, e->y));
    return TRUE;
  }
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, GtkHost* self) {
    self->manager_->OnMouseMove(self->At(e->x, e->y));
    return TRUE;
  }
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, GtkHost* self) {
    self->manager_->OnMouseLeave();
    return TRUE;
  }
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, GtkHost* self) {
    bool down =
        e->direction == GDK_SCROLL_DOWN || (e->direction == GDK_SCROLL_SMOOTH && e->delta_y > 0);
    bool up =
        e->direction == GDK_SCROLL_UP || (e->direction == GDK_SCROLL_SMOOTH && e->delta_y < 0);
    if (down || up) self->manager_->OnWheel(self->At(e->x, e->y), down);
    return TRUE;
  }
  static void OnAllocate(GtkWidget*, GdkRectangle* a, GtkHost* self) {
    // The device size stays what the toolkit asked for while it maps to this logical size.
    SIZE size = self->manager_->GetClientSize();
    if (a->width != self->Logical(size.cx) || a->height != self->Logical(size.cy))
      self->manager_->SetClientSize(a->width * self->scale_, a->height * self->scale_);
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkHost* self) {
    // The window decides (WM_CLOSE); GTK never destroys it behind the window's back.
    self->owner_->SendMessage(WM_CLOSE);
    return TRUE;
  }

  CWindowWnd* owner_;
  CPaintManagerUI* manager_;
  int scale_ = 1;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowHost> make_gtk_host(CWindowWnd* owner, CPaintManagerUI* manager,
                                          const CDuiString& class_name, const CDuiString& title) {
  if (!gtk_ready()) return nullptr;
  return std::make_unique<GtkHost>(owner, manager, class_name, title);
}

int CPaintManagerUI::GetMainMonitorDPI() {
  if (!gtk_ready()) return 96;
  double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  GdkMonitor* monitor = primary_monitor();
  int factor = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  int dpi = resolution > 0 ? int(resolution + 0.5) : 96;
  return dpi * (factor > 0 ? factor : 1);
}

SIZE GetPrimaryScreenSize() {
  GdkMonitor* monitor = gtk_ready() ? primary_monitor() : nullptr;
  if (monitor == nullptr) return SIZE{1920, 1080};
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  int factor = gdk_monitor_get_scale_factor(monitor);
  return SIZE{geometry.width * factor, geometry.height * factor};
}

void ShowErrorBox(const CDuiString& title, const CDuiString& text) {
  std::string t = host::wide_to_utf8(title);
  std::string m = host::wide_to_utf8(text);
  if (!gtk_ready()) {
    std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", m.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), t.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace DuiLib
