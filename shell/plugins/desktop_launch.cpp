/*
 * Hands URIs to the desktop's default handler and shows files in the file manager, all through
 * GIO's asynchronous calls. Each request packs its completion callback into a heap struct, which
 * the GIO callback takes ownership of and frees. To reveal a file, the code first gets the session
 * bus and asks org.freedesktop.FileManager1 to show it. On any failure along the way, it launches
 * the parent folder's URI instead.
 */
#include "shell/plugins/desktop_launch.h"

#include "shell/gtk/gobject_ptr.h"

#include <gio/gio.h>
#include <memory>

namespace shell {

namespace {

using gtk::GCharPtr;
using gtk::GErrorPtr;
using gtk::GObjectPtr;

struct LaunchCall {
    LaunchDone done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<LaunchCall> call(static_cast<LaunchCall*>(data));
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &raw)) {
        call->done({});
        return;
    }
    GErrorPtr error(raw);
    // A failure without a GError still reports a message.
    call->done(Error{error ? error->message : "no application could open the address"});
}

struct RevealCall {
    std::string path;
    LaunchDone done;
};

void open_parent_folder(std::unique_ptr<RevealCall> call) {
    GObjectPtr<GFile> file(g_file_new_for_path(call->path.c_str()));
    GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
    GCharPtr uri(g_file_get_uri(parent ? parent.get() : file.get()));
    launch_default_for_uri(uri.get(), std::move(call->done));
}

void shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    if (reply) {
        g_variant_unref(reply);
        call->done({});
        return;
    }
    GErrorPtr error(raw);
    // Any D-Bus error, including no file manager owning the name, falls back to opening the
    // folder; the error itself is only freed.
    open_parent_folder(std::move(call));
}

void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
    GErrorPtr error(raw);
    if (!bus)
        return open_parent_folder(std::move(call));
    GObjectPtr<GFile> file(g_file_new_for_path(call->path.c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    const gchar* uris[] = {uri.get(), nullptr};
    // ShowItems takes the list of URIs and an empty startup ID, and the 10000 ms timeout bounds
    // the wait before the fallback; call.release() hands ownership to shown.
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &shown, call.release());
}

} // namespace

void launch_default_for_uri(const std::string& uri, LaunchDone done) {
    auto* call = new LaunchCall{std::move(done)};
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, &launched, call);
}

void reveal_in_file_manager(const std::string& path, LaunchDone done) {
    // A missing path calls done synchronously, before reveal_in_file_manager returns.
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        done(Error{"the path " + path + " does not exist"});
        return;
    }
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &bus_ready, new RevealCall{path, std::move(done)});
}

} // namespace shell
