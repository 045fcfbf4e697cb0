#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dui/ui_canvas_cairo.h"
#include "dui/ui_icon.h"
#include "dui/ui_paint_manager.h"
#include "dui/ui_window.h"
#include "dui/ui_window_host.h"
#include "host/text.h"

namespace DuiLib {

namespace {

// The window that finishes its work when the display goes away (the last one made).
CWindowWnd* g_display_owner = nullptr;
XIOErrorHandler g_gdk_io_error = nullptr;

// Xlib calls this when the connection to the X server breaks; GDK's own handler would end the
// process on the spot. The window may finish its work instead; it never comes back to GTK.
int on_display_lost(Display* display) {
  if (g_display_owner != nullptr) g_display_owner->OnDisplayLost();
  return g_gdk_io_error != nullptr ? g_gdk_io_error(display) : 0;
}

bool gtk_ready() {
  static const bool ready = [] {
    // GTK would switch the process to the user's locale, where the "%.1f" texts of the window
    // could print a decimal comma; the process keeps the "C" locale it started with.
    gtk_disable_setlocale();
    if (gtk_init_check(nullptr, nullptr) == FALSE) return false;
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
      g_gdk_io_error = XSetIOErrorHandler(&on_display_lost);
    return true;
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
      : owner_(owner), manager_(manager), title_(host::wide_to_utf8(title)) {
    GdkMonitor* monitor = primary_monitor();
    scale_ = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::string name = host::wide_to_utf8(class_name);
    gtk_widget_set_name(window_, name.c_str());
    // The window class names the window for the desktop and for tools that look for it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(window_), name.c_str(), name.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(GTK_WINDOW(window_), title_.c_str());
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    if (manager_->IsLayered()) {
      // Transparent pixels need a compositor; without one they show black, and the window is
      // cut to the drawing's outline instead.
      GdkScreen* screen = gtk_widget_get_screen(window_);
      GdkVisual* rgba =
          gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
      if (rgba != nullptr) {
        gtk_widget_set_visual(window_, rgba);
        gtk_widget_set_app_paintable(window_, TRUE);
      } else {
        shaped_ = true;
      }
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
    g_signal_connect(window_, "realize", G_CALLBACK(&GtkHost::OnRealize), this);
    g_display_owner = owner_;
  }

  ~GtkHost() override {
    if (g_display_owner == owner_) g_display_owner = nullptr;
    gtk_widget_destroy(window_);
  }

  void SetSize(int cx, int cy) override {
    const int w = Logical(cx), h = Logical(cy);
    Resize(w, h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
  }

  void SetSizeCentered(int cx, int cy) override {
    const int w = Logical(cx), h = Logical(cy);
    Resize(w, h);
    const GdkPoint at = CentredAt(w, h);
    // GTK moves a shown window at once and resizes it later: two changes the user sees. One
    // request does both; GTK is then told the same, which changes nothing more.
    GdkWindow* toplevel = gtk_widget_get_window(window_);
    if (toplevel != nullptr && gtk_widget_get_mapped(window_))
      gdk_window_move_resize(toplevel, at.x, at.y, w, h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    gtk_window_move(GTK_WINDOW(window_), at.x, at.y);
  }

  SIZE GetSize() const override { return manager_->GetClientSize(); }

  void Center() override {
    const SIZE size = GetSize();
    const GdkPoint at = CentredAt(Logical(size.cx), Logical(size.cy));
    gtk_window_move(GTK_WINDOW(window_), at.x, at.y);
  }

  void Show(bool show, bool focus) override {
    if (!show) return gtk_widget_hide(window_);
    Reshape();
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
  void BringToFront() override {
    // Presenting a window not shown yet would map it before its content has a size (GTK's
    // 200 x 200); Show presents it at its size.
    if (gtk_widget_get_visible(window_)) gtk_window_present(GTK_WINDOW(window_));
  }
  void SetResizable(bool resizable) override {
    gtk_window_set_resizable(GTK_WINDOW(window_), resizable);
  }

  void SetIcon(std::span<const unsigned char> ico) override {
    GList* icons = nullptr;
    for (const std::string& image : split_icon(ico)) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      const bool read =
          gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image.data()),
                                  image.size(), nullptr) &&
          gdk_pixbuf_loader_close(loader, nullptr);
      GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
      if (pixbuf != nullptr) icons = g_list_append(icons, g_object_ref(pixbuf));
      if (!read) gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
    }
    if (icons == nullptr) return;
    gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
    g_list_free_full(icons, g_object_unref);
  }

  void Invalidate(const RECT& rc) override {
    // Device pixels out to whole logical pixels.
    const int left = rc.left / scale_, top = rc.top / scale_;
    gtk_widget_queue_draw_area(area_, left, top, Logical(rc.right) - left,
                               Logical(rc.bottom) - top);
  }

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

  // The toolkit lays out in the device size the window really gets, whole logical pixels: on a
  // scaled desktop an odd device size would leave a row that nothing draws.
  void Resize(int w, int h) {
    gtk_widget_set_size_request(area_, w, h);
    manager_->SetClientSize(w * scale_, h * scale_);
    Reshape();
  }

  GdkPoint CentredAt(int w, int h) const {
    GdkMonitor* monitor = primary_monitor();
    if (monitor == nullptr) return GdkPoint{0, 0};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return GdkPoint{area.x + (area.width - w) / 2, area.y + (area.height - h) / 2};
  }

  // Without a compositor the window takes the outline of its drawing (its rounded corners),
  // anew whenever the layout changes.
  void Reshape() {
    if (!shaped_) return;
    const SIZE size = manager_->GetClientSize();
    const unsigned layouts = manager_->GetLayoutCount();
    if (size.cx <= 0 || size.cy <= 0 ||
        (layouts == shape_layouts_ && size.cx == shape_size_.cx && size.cy == shape_size_.cy))
      return;
    shape_layouts_ = layouts;
    shape_size_ = size;
    cairo_surface_t* drawing =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Logical(size.cx), Logical(size.cy));
    cairo_t* cr = cairo_create(drawing);
    Paint(cr);
    cairo_destroy(cr);
    cairo_region_t* outline = gdk_cairo_region_create_from_surface(drawing);
    gtk_widget_shape_combine_region(window_, outline);
    cairo_region_destroy(outline);
    cairo_surface_destroy(drawing);
  }

  // The toolkit's device pixels onto GTK's logical ones.
  void Paint(cairo_t* cr) {
    std::unique_ptr<Canvas> canvas = make_cairo_canvas(cr);
    canvas->Save();
    canvas->Scale(1.0 / scale_, 1.0 / scale_);
    manager_->Paint(*canvas);
    canvas->Restore();
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkHost* self) {
    self->Reshape();
    self->Paint(cr);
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
    // Smooth scrolling reports notches and parts of one (touchpads); a wheel reports steps.
    double notches = 0;
    if (e->direction == GDK_SCROLL_DOWN) notches = 1;
    if (e->direction == GDK_SCROLL_UP) notches = -1;
    if (e->direction == GDK_SCROLL_SMOOTH) notches = e->delta_y;
    const int delta = static_cast<int>(std::lround(notches * kWheelDelta));
    if (delta != 0) self->manager_->OnWheel(self->At(e->x, e->y), delta);
    return TRUE;
  }
  static void OnAllocate(GtkWidget*, GdkRectangle* a, GtkHost* self) {
    self->manager_->SetClientSize(a->width * self->scale_, a->height * self->scale_);
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkHost* self) {
    // The window decides (kMsgClose); GTK never destroys it behind the window's back.
    self->owner_->SendMsg(kMsgClose);
    return TRUE;
  }
  static void OnRealize(GtkWidget* widget, GtkHost* self) {
    // GDK writes the title for window managers that read the older properties in the locale's
    // encoding, and this process keeps the "C" locale: they would see no name at all.
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    char* names[] = {self->title_.data()};
    XTextProperty property;
    if (Xutf8TextListToTextProperty(display, names, 1, XStdICCTextStyle, &property) != Success)
      return;
    XSetWMName(display, GDK_WINDOW_XID(window), &property);
    XSetWMIconName(display, GDK_WINDOW_XID(window), &property);
    XFree(property.value);
  }

  CWindowWnd* owner_;
  CPaintManagerUI* manager_;
  std::string title_;
  int scale_ = 1;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  bool shaped_ = false;
  unsigned shape_layouts_ = 0;
  SIZE shape_size_;
};

}  // namespace

std::unique_ptr<WindowHost> make_native_host(CWindowWnd* owner, CPaintManagerUI* manager,
                                             const CDuiString& class_name,
                                             const CDuiString& title) {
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

RECT GetPrimaryWorkArea() {
  GdkMonitor* monitor = gtk_ready() ? primary_monitor() : nullptr;
  if (monitor == nullptr) return RECT{0, 0, 1920, 1080};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int factor = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return RECT{area.x * factor, area.y * factor, (area.x + area.width) * factor,
              (area.y + area.height) * factor};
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

bool OpenWithDesktopHandler(const CDuiString& url) {
  // A file or program address would run whatever the desktop associates with it.
  const auto has_scheme = [&](std::wstring_view scheme) {
    return url.size() > scheme.size() && host::equal_no_case(url.substr(0, scheme.size()), scheme);
  };
  if (!has_scheme(L"https://") && !has_scheme(L"http://")) return false;
  return g_app_info_launch_default_for_uri(host::wide_to_utf8(url).c_str(), nullptr, nullptr) !=
         FALSE;
}

}  // namespace DuiLib
