#pragma once
// Owning holders for what GLib hands out (object references, strings, errors, byte
// buffers), and for data that a signal connection or a main-loop source keeps until
// GLib lets it go. Each reference is released once, by its holder, on every path.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace fw::detail {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
// One reference to a GObject (a "transfer full" result, or one taken with `ref`).
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
GObjectPtr<T> adopt(T* object) noexcept {
    return GObjectPtr<T>(object);
}

// A new reference to an object that someone else owns.
template <class T>
GObjectPtr<T> ref(T* object) noexcept {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// GLib's notify for data of type T that it owns: deletes it.
template <class T>
void delete_data(gpointer data) noexcept {
    delete static_cast<T*>(data);
}

template <class T>
void delete_closure_data(gpointer data, GClosure*) noexcept {
    delete static_cast<T*>(data);
}

// Connects `handler` to `signal` of `instance`; the connection owns `data` and deletes it
// when it is disconnected or the instance is finalised.
template <class T>
gulong connect_owned(gpointer instance, const char* signal, GCallback handler, std::unique_ptr<T> data) {
    return g_signal_connect_data(instance, signal, handler, data.release(), delete_closure_data<T>, G_CONNECT_DEFAULT);
}

// Runs `task` once from the default main context at `priority`; the source owns it.
template <class F>
void add_idle_once(int priority, F task) {
    auto owned = std::make_unique<F>(std::move(task));
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<F*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned.release(), delete_data<F>);
}

// Runs `task` once after `milliseconds` from the default main context; the source owns it.
// Gives the source's id, with which it can be removed before it runs.
template <class F>
guint add_timeout_once(unsigned milliseconds, F task) {
    auto owned = std::make_unique<F>(std::move(task));
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) -> gboolean {
            (*static_cast<F*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned.release(), delete_data<F>);
}

} // namespace fw::detail
