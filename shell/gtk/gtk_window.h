// Window `main` and friends: a GtkWindow holding one web view.
#pragma once

#include "shell/core/config.h"
#include "shell/core/context.h"
#include "shell/core/window_handle.h"

#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace shell::gtk {

class GtkWindowHandle final : public WindowHandle {
  public:
    // Creates the top-level window from its configuration (not yet shown). Main thread.
    GtkWindowHandle(const WindowConfig& config, const WindowIcon& icon);
    ~GtkWindowHandle() override;

    GtkWindow* gtk_window() const { return window_; }
    void show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

    // Puts `content` (the web view) into the window; it shows unless a notice is shown. Main thread, once.
    void set_content(GtkWidget* content);
    // One button of a notice.
    struct NoticeAction {
        std::string label;
        std::function<void()> run; // may call show_content() or close the window
    };
    // Shows, in place of the content, a native notice: `heading`, `text` and a row of buttons; the first has
    // the focus. Main thread.
    void show_notice(const std::string& heading, const std::string& text, std::vector<NoticeAction> actions);
    // Shows the content again in place of the notice. Main thread.
    void show_content();

    std::string label() const override { return label_; }
    void minimize() override { gtk_window_iconify(window_); }
    void close() override { gtk_window_close(window_); }
    void toggle_maximize() override;
    bool is_maximized() const override { return gtk_window_is_maximized(window_); }
    bool is_minimized() const override;
    bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool is_focused() const override { return gtk_window_is_active(window_); }
    bool is_fullscreen() const override;
    double scale_factor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }
    WindowGeometry outer_geometry() const override;
    WindowGeometry inner_geometry() const override;
    std::string title() const override;
    Result<void> start_dragging() override;

  private:
    static void on_notice_action(GtkButton* button, gpointer self);

    GtkWindow* window_ = nullptr;
    std::string label_;
    GtkStack* stack_ = nullptr; // the content and, once needed, the notice; owned by the window
    GtkWidget* notice_ = nullptr;
    std::vector<NoticeAction> notice_actions_;
};

} // namespace shell::gtk
