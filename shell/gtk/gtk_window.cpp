/*
 * Builds a top-level GTK window from its configuration and icon, and swaps its single child
 * between the content widget and a native notice through a GtkStack. The constructor takes its own
 * reference on the window, which the destructor releases. set_content must run once before
 * show_notice or show_content, which do nothing while no stack exists. A notice's buttons carry
 * their index in object data, and on_notice_action maps a click back to the stored action list.
 * The remaining methods read or change the window's state through GTK and GDK queries.
 */
#include "shell/gtk/gtk_window.h"

#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

GtkWindowHandle::GtkWindowHandle(const WindowConfig& config, const WindowIcon& icon) : label_(config.label) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Takes a reference owned by this handle and released in the destructor, so the pointer stays
    // valid while the handle lives.
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    // Size hints are set only when at least one minimum is positive; a zero in the other field is
    // passed as is, e.g. min_width 400 with min_height 0.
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
    // The icon is used only when its buffer holds exactly width × height RGBA pixels: a 32×32 icon
    // needs 32*32*4 = 4096 bytes, and any other size is skipped, leaving the window without an
    // icon.
    if (!icon.rgba.empty() && icon.width > 0 && icon.height > 0 &&
        icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
        // Rows are packed with no padding, so the stride is width × 4 bytes; with no destroy
        // function, the pixbuf never frees the icon's buffer.
        GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              icon.width, icon.height, icon.width * 4,
                                                              nullptr, nullptr));
        gtk_window_set_icon(window_, pixbuf.get());
    }
}

namespace {

constexpr const char* kContentPage = "content";
constexpr const char* kNoticePage = "notice";

// Escapes `text` into `markup_format`, so markup characters in the text show literally, and
// returns a centred label that wraps near 60 characters.
GtkWidget* notice_label(const std::string& text, const char* markup_format) {
    GtkWidget* label = gtk_label_new(nullptr);
    GCharPtr markup(g_markup_printf_escaped(markup_format, text.c_str()));
    gtk_label_set_markup(GTK_LABEL(label), markup.get());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    return label;
}

} // namespace

// The content becomes the stack page named by kContentPage; show_notice and show_content switch
// pages by these names.
void GtkWindowHandle::set_content(GtkWidget* content) {
    stack_ = GTK_STACK(gtk_stack_new());
    gtk_stack_add_named(stack_, content, kContentPage);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(stack_));
}

void GtkWindowHandle::show_notice(const std::string& heading, const std::string& text,
                                  std::vector<NoticeAction> actions) {
    // Without set_content there is no stack to hold the notice, so nothing is shown.
    if (!stack_)
        return;
    if (notice_)
        gtk_widget_destroy(notice_); // a notice shown before: the new one takes its place
    // The new actions replace any earlier ones; a button's index into this vector is its only link
    // to its action.
    notice_actions_ = std::move(actions);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(box), 24);
    gtk_box_pack_start(GTK_BOX(box), notice_label(heading, "<span size=\"large\" weight=\"bold\">%s</span>"),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), notice_label(text, "%s"), FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
    GtkWidget* first = nullptr;
    for (std::size_t index = 0; index < notice_actions_.size(); ++index) {
        GtkWidget* button = gtk_button_new_with_label(notice_actions_[index].label.c_str());
        // The button stores its own index, e.g. the third button carries 2, which on_notice_action
        // reads back.
        g_object_set_data(G_OBJECT(button), "qh-action", GSIZE_TO_POINTER(index));
        // Every button shares one static handler with the handle as its data; the stored index
        // tells the buttons apart.
        g_signal_connect(button, "clicked", G_CALLBACK(&GtkWindowHandle::on_notice_action), this);
        gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
        if (!first)
            first = button;
    }
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    notice_ = box;
    gtk_stack_add_named(stack_, notice_, kNoticePage);
    // The stack is already on screen, so the new page must be shown explicitly before it can
    // become the visible child.
    gtk_widget_show_all(notice_);
    gtk_stack_set_visible_child_name(stack_, kNoticePage);
    // With no actions there is no button to focus.
    if (first)
        gtk_widget_grab_focus(first);
}

void GtkWindowHandle::show_content() {
    if (!stack_)
        return;
    // Switches pages before destroying the notice, so the visible page is never the one being
    // removed.
    gtk_stack_set_visible_child_name(stack_, kContentPage);
    if (notice_) {
        gtk_widget_destroy(notice_);
        notice_ = nullptr;
    }
}

void GtkWindowHandle::on_notice_action(GtkButton* button, gpointer self) {
    auto* handle = static_cast<GtkWindowHandle*>(self);
    const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "qh-action"));
    // An index past the list is ignored; this is the case for a second click after the list below
    // was cleared.
    if (index >= handle->notice_actions_.size())
        return;
    // Taken out first: the action may replace or remove the notice, and with it the actions.
    std::function<void()> action = std::move(handle->notice_actions_[index].run);
    // After this, further clicks on this notice's buttons do nothing until a new notice sets
    // actions.
    handle->notice_actions_.clear();
    if (action)
        action();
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
    // Before the window is realized there is no GdkWindow, and it reads as not minimized;
    // is_fullscreen behaves the same way.
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

bool GtkWindowHandle::is_fullscreen() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

WindowGeometry GtkWindowHandle::outer_geometry() const {
    WindowGeometry geometry;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // Frame extents include the window manager's decorations; an unrealized window returns a
    // default-constructed geometry.
    if (gdk) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        geometry = {frame.x, frame.y, frame.width, frame.height};
    }
    return geometry;
}

// Position and size are those GTK reports for the window itself, without the frame.
WindowGeometry GtkWindowHandle::inner_geometry() const {
    WindowGeometry geometry;
    gtk_window_get_position(window_, &geometry.x, &geometry.y);
    gtk_window_get_size(window_, &geometry.width, &geometry.height);
    return geometry;
}

std::string GtkWindowHandle::title() const {
    const char* title = gtk_window_get_title(window_);
    // A window with no title gives an empty string.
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
    // Starts a window-manager move with button 1 from the pointer's current position; the method
    // fails only when no pointer device is found.
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
    return {};
}

} // namespace shell::gtk
