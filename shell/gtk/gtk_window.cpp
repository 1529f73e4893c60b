#include "shell/gtk/gtk_window.h"

#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

GtkWindowHandle::GtkWindowHandle(const WindowConfig& config, const WindowIcon& icon) : label_(config.label) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.center)
        gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(window_, config.decorations);
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_deletable(window_, config.closable);
    gtk_window_set_keep_above(window_, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
    gtk_window_set_accept_focus(window_, config.focus || true);
    if (config.maximized)
        gtk_window_maximize(window_);
    if (config.fullscreen)
        gtk_window_fullscreen(window_);
    if (!icon.rgba.empty() && icon.width > 0 && icon.height > 0 &&
        icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
        GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              icon.width, icon.height, icon.width * 4,
                                                              nullptr, nullptr));
        gtk_window_set_icon(window_, pixbuf.get());
    }
}

GtkWindowHandle::~GtkWindowHandle() {
    if (window_)
        g_object_unref(window_);
}

void GtkWindowHandle::toggle_maximize() {
    if (gtk_window_is_maximized(window_))
        gtk_window_unmaximize(window_);
    else
        gtk_window_maximize(window_);
}

bool GtkWindowHandle::is_minimized() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

bool GtkWindowHandle::is_fullscreen() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

WindowGeometry GtkWindowHandle::outer_geometry() const {
    WindowGeometry geometry;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        geometry = {frame.x, frame.y, frame.width, frame.height};
    }
    return geometry;
}

WindowGeometry GtkWindowHandle::inner_geometry() const {
    WindowGeometry geometry;
    gtk_window_get_position(window_, &geometry.x, &geometry.y);
    gtk_window_get_size(window_, &geometry.width, &geometry.height);
    return geometry;
}

std::string GtkWindowHandle::title() const {
    const char* title = gtk_window_get_title(window_);
    return title ? title : "";
}

Result<void> GtkWindowHandle::start_dragging() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return Error{"no pointer device to drag the window with"};
    gint x = 0, y = 0;
    GdkScreen* screen = nullptr;
    gdk_device_get_position(pointer, &screen, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
    return {};
}

} // namespace shell::gtk
