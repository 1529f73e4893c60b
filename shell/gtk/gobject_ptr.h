// RAII owners for GLib and GObject handles.
#pragma once

#include <glib-object.h>
#include <memory>

namespace shell::gtk {

// Releases one GObject reference. A null pointer is skipped, so the deleter can also be called
// directly on a handle that may be null.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
// Owns exactly one reference, so it should only wrap a reference the caller already holds, such as
// the result of a *_new call.
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Each of these deleters pairs an owning pointer with the matching GLib release call, for an
// error, a g_malloc'd string or a bytes reference.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer data) const { g_free(data); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

} // namespace shell::gtk
