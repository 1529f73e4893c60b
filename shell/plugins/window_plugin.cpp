/*
 * Registers the commands of the "window" table: a few actions that minimize, close, drag or toggle
 * the maximize state of a window, and many read-only queries that answer with JSON. Most commands
 * find their target through target_window, so an optional `label` picks a window and its absence
 * means the caller's own. window_action and window_query wrap the lambdas: both reject when no
 * window is found, then resolve with null, the action's error or the query's JSON. Sizes and
 * positions are multiplied by a scale factor and rounded to whole numbers. GTK and GDK answer
 * directly for GTK handles, and the window configuration answers otherwise.
 */
#include "shell/plugins/window_plugin.h"

#include "shell/core/app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/plugins/plugin_args.h"

#include <cmath>
#include <gtk/gtk.h>

namespace shell {

namespace {

// Rounds each dimension to the nearest whole number, with halves away from zero, so 640.5 becomes
// 641. Callers pass values that are already multiplied by a scale factor.
Json size_json(double width, double height) {
    return Json{{"width", static_cast<long>(std::lround(width))},
                {"height", static_cast<long>(std::lround(height))}};
}

// Uses the same rounding as size_json, and negative coordinates stay negative, so -10.5 becomes
// -11.
Json position_json(double x, double y) {
    return Json{{"x", static_cast<long>(std::lround(x))}, {"y", static_cast<long>(std::lround(y))}};
}

// The window a call is about: `label` when given, else the caller's own window.
Result<WindowHandle*> target_window(const Invocation& invocation) {
    // When reading the optional `label` fails, its error rejects the call, and the caller's own
    // window is not used instead.
    auto label = args::optional_string(invocation, "label");
    if (!label)
        return Error{label.error()};
    const std::string name = label->value_or(invocation.window_label);
    // A missing app and an unknown label both end in "window not found".
    WindowHandle* window = invocation.app ? invocation.app->window(name) : nullptr;
    if (!window)
        return Error{"window not found"};
    return window;
}

// Searches the configured windows by label in order and returns nothing for a window that is not
// in the configuration, in which case callers fall back to a fixed default. invocation.app must be
// set, and every caller has already found a window through it.
const WindowConfig* window_config(const Invocation& invocation, const std::string& label) {
    for (const auto& config : invocation.app->config().windows)
        if (config.label == label)
            return &config;
    return nullptr;
}

// Gives nothing for a handle that is not a GTK window handle, which sends the callers to their
// configuration or default answers.
GtkWindow* gtk_window_of(WindowHandle* window) {
    auto* gtk = dynamic_cast<gtk::GtkWindowHandle*>(window);
    return gtk ? gtk->gtk_window() : nullptr;
}

// Gives JSON null for no monitor. GDK's geometry and work area are multiplied by the monitor's
// scale factor, so a 1920 x 1080 geometry at scale 2 reports 3840 x 2160. `name` holds the model
// string, or null when GDK gives none.
Json monitor_json(GdkMonitor* monitor) {
    if (!monitor)
        return nullptr;
    const double scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry, workarea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", size_json(geometry.width * scale, geometry.height * scale)},
                {"position", position_json(geometry.x * scale, geometry.y * scale)},
                {"workArea",
                 {{"position", position_json(workarea.x * scale, workarea.y * scale)},
                  {"size", size_json(workarea.width * scale, workarea.height * scale)}}},
                {"scaleFactor", scale}};
}

// Prefers the display's primary monitor and falls back to monitor 0 when none is marked primary.
// Gives nothing when there is no display or no monitor at all.
GdkMonitor* primary_monitor(GdkDisplay* display) {
    if (!display)
        return nullptr;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

// Runs `query` on the target window and resolves with its answer.
template <class Query> CommandTablePlugin::Command window_query(Query query) {
    // The lambda keeps its own copy of `query`. The query also receives the invocation, so it can
    // look up the window's configuration entry.
    return [query](Invocation& invocation) {
        auto window = target_window(invocation);
        if (!window)
            return invocation.responder.reject(window.error());
        invocation.responder.resolve(query(invocation, *window.value()));
    };
}

// Works like window_query, but `action` returns Result<void>: success resolves with null and
// failure rejects with the error text.
template <class Action> CommandTablePlugin::Command window_action(Action action) {
    return [action](Invocation& invocation) {
        auto window = target_window(invocation);
        if (!window)
            return invocation.responder.reject(window.error());
        Result<void> done = action(*window.value());
        if (done)
            invocation.responder.resolve(nullptr);
        else
            invocation.responder.reject(done.error());
    };
}

} // namespace

WindowPlugin::WindowPlugin() : CommandTablePlugin("window") {
    // What the frameless window's title bar does.
    add("minimize", window_action([](WindowHandle& window) -> Result<void> {
            window.minimize();
            return {};
        }));
    add("close", window_action([](WindowHandle& window) -> Result<void> {
            window.close();
            return {};
        }));
    // Only start_dragging can fail. Its Result is passed through, so a failure rejects the call.
    add("start_dragging", window_action([](WindowHandle& window) { return window.start_dragging(); }));
    // One command object is registered under two names, so both names behave the same.
    auto toggle = window_action([](WindowHandle& window) -> Result<void> {
        window.toggle_maximize();
        return {};
    });
    add("internal_toggle_maximize", toggle);
    add("toggle_maximize", toggle);

    // Read-only queries.
    add("get_all_windows", [](Invocation& invocation) {
        // Lists the configured labels whose window currently exists, in configuration order. It
        // ignores `label`, and windows that are not in the configuration are never listed.
        Json labels = Json::array();
        for (const auto& config : invocation.app->config().windows)
            if (invocation.app->window(config.label))
                labels.push_back(config.label);
        invocation.responder.resolve(labels);
    });
    add("scale_factor", window_query([](Invocation&, WindowHandle& w) { return Json(w.scale_factor()); }));
    add("inner_position", window_query([](Invocation&, WindowHandle& w) {
            auto g = w.inner_geometry();
            // Both coordinates are multiplied by the window's scale factor before rounding, so x =
            // 100 at factor 1.5 reports 150.
            return position_json(g.x * w.scale_factor(), g.y * w.scale_factor());
        }));
    add("outer_position", window_query([](Invocation&, WindowHandle& w) {
            auto g = w.outer_geometry();
            return position_json(g.x * w.scale_factor(), g.y * w.scale_factor());
        }));
    add("inner_size", window_query([](Invocation&, WindowHandle& w) {
            auto g = w.inner_geometry();
            return size_json(g.width * w.scale_factor(), g.height * w.scale_factor());
        }));
    add("outer_size", window_query([](Invocation&, WindowHandle& w) {
            auto g = w.outer_geometry();
            return size_json(g.width * w.scale_factor(), g.height * w.scale_factor());
        }));
    add("is_fullscreen", window_query([](Invocation&, WindowHandle& w) { return Json(w.is_fullscreen()); }));
    add("is_minimized", window_query([](Invocation&, WindowHandle& w) { return Json(w.is_minimized()); }));
    add("is_maximized", window_query([](Invocation&, WindowHandle& w) { return Json(w.is_maximized()); }));
    add("is_focused", window_query([](Invocation&, WindowHandle& w) { return Json(w.is_focused()); }));
    add("is_visible", window_query([](Invocation&, WindowHandle& w) { return Json(w.is_visible()); }));
    add("title", window_query([](Invocation&, WindowHandle& w) { return Json(w.title()); }));
    add("is_decorated", window_query([](Invocation& invocation, WindowHandle& w) {
            // A GTK window reports its live decoration state. Other handles fall back to the
            // configuration, and a window missing from it counts as decorated.
            if (GtkWindow* gtk = gtk_window_of(&w))
                return Json(static_cast<bool>(gtk_window_get_decorated(gtk)));
            const WindowConfig* config = window_config(invocation, w.label());
            return Json(config ? config->decorations : true);
        }));
    add("is_resizable", window_query([](Invocation& invocation, WindowHandle& w) {
            if (GtkWindow* gtk = gtk_window_of(&w))
                return Json(static_cast<bool>(gtk_window_get_resizable(gtk)));
            const WindowConfig* config = window_config(invocation, w.label());
            return Json(config ? config->resizable : true);
        }));
    add("is_closable", window_query([](Invocation& invocation, WindowHandle& w) {
            if (GtkWindow* gtk = gtk_window_of(&w))
                return Json(static_cast<bool>(gtk_window_get_deletable(gtk)));
            const WindowConfig* config = window_config(invocation, w.label());
            return Json(config ? config->closable : true);
        }));
    // Nothing can change these while the program runs, so the configuration answers.
    add("is_maximizable", window_query([](Invocation& invocation, WindowHandle& w) {
            const WindowConfig* config = window_config(invocation, w.label());
            return Json(config ? config->maximizable : true);
        }));
    add("is_minimizable", window_query([](Invocation& invocation, WindowHandle& w) {
            const WindowConfig* config = window_config(invocation, w.label());
            return Json(config ? config->minimizable : true);
        }));
    add("is_always_on_top", window_query([](Invocation& invocation, WindowHandle& w) {
            const WindowConfig* config = window_config(invocation, w.label());
            // Unlike the other configuration answers, a window missing from the configuration
            // reports false here.
            return Json(config ? config->always_on_top : false);
        }));
    add("is_enabled", window_query([](Invocation&, WindowHandle& w) {
            // A GTK window reports whether its widget is sensitive. Any other handle reports
            // enabled.
            if (GtkWindow* gtk = gtk_window_of(&w))
                return Json(static_cast<bool>(gtk_widget_is_sensitive(GTK_WIDGET(gtk))));
            return Json(true);
        }));
    // Ignores the target window because the answer comes from the global GTK settings, but
    // window_query still rejects when no target window is found.
    add("theme", window_query([](Invocation&, WindowHandle&) {
            GtkSettings* settings = gtk_settings_get_default();
            // Without GTK settings, the theme is reported as light.
            if (!settings)
                return Json("light");
            gboolean prefer_dark = FALSE;
            gchar* theme_name = nullptr;
            // The variadic list must end with nullptr. The returned theme name is a copy, which is
            // freed with g_free once it has been checked.
            g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                         &theme_name, nullptr);
            // The theme is dark when the settings prefer dark or the theme name ends in "-dark",
            // so "Adwaita-dark" is dark and "Adwaita" is light.
            const bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
            g_free(theme_name);
            return Json(dark ? "dark" : "light");
        }));
    add("current_monitor", window_query([](Invocation&, WindowHandle& w) {
            GtkWindow* gtk = gtk_window_of(&w);
            // Gives null when the handle is not a GTK window or GTK has no GdkWindow for it yet.
            GdkWindow* gdk = gtk ? gtk_widget_get_window(GTK_WIDGET(gtk)) : nullptr;
            if (!gdk)
                return Json(nullptr);
            return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
        }));
    add("primary_monitor", window_query([](Invocation&, WindowHandle&) {
            // Ignores the target window, yet still needs one to exist, because window_query
            // rejects first. The same holds for available_monitors.
            return monitor_json(primary_monitor(gdk_display_get_default()));
        }));
    add("available_monitors", window_query([](Invocation&, WindowHandle&) {
            Json monitors = Json::array();
            if (GdkDisplay* display = gdk_display_get_default())
                for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
            return monitors;
        }));
    // Takes x and y in the scaled units the other queries report, and divides them by the target
    // window's scale factor for GDK. For example, (3000, 500) at factor 2 looks up (1500, 250),
    // with the fractions truncated toward zero.
    add("monitor_from_point", [](Invocation& invocation) {
        auto window = target_window(invocation);
        if (!window)
            return invocation.responder.reject(window.error());
        auto payload = args::object(invocation);
        if (!payload)
            return invocation.responder.reject(payload.error());
        const Json& object = *payload.value();
        // Both coordinates must be present and numeric. A missing or non-numeric value in either
        // one is reported against `x`.
        if (!object.contains("x") || !object["x"].is_number() || !object.contains("y") ||
            !object["y"].is_number())
            return invocation.responder.reject(
                args::invalid(invocation, "x", "expected numbers `x` and `y`").message);
        GdkDisplay* display = gdk_display_get_default();
        // With no default display, the call resolves with null rather than rejecting.
        if (!display)
            return invocation.responder.resolve(nullptr);
        const double scale = window.value()->scale_factor();
        GdkMonitor* monitor =
            gdk_display_get_monitor_at_point(display, static_cast<int>(object["x"].get<double>() / scale),
                                             static_cast<int>(object["y"].get<double>() / scale));
        invocation.responder.resolve(monitor_json(monitor));
    });
    add("cursor_position", window_query([](Invocation&, WindowHandle& w) {
            GdkDisplay* display = gdk_display_get_default();
            GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            if (!pointer)
                return Json(nullptr);
            int x = 0, y = 0;
            // With a null screen argument, the position is the pointer's place on the screen, not
            // in the window. It is then multiplied by the target window's scale factor.
            gdk_device_get_position(pointer, nullptr, &x, &y);
            return position_json(x * w.scale_factor(), y * w.scale_factor());
        }));
    // These two names are registered so that calls to them find a command, which rejects every
    // call with a fixed message.
    add("activity_name", [](Invocation& invocation) {
        invocation.responder.reject("windows have no activity name on this platform");
    });
    add("scene_identifier", [](Invocation& invocation) {
        invocation.responder.reject("windows have no scene identifier on this platform");
    });
}

} // namespace shell
