// A bare WebKitGTK window that loads one static page: the baseline the workstation's
// start-up time and memory are compared against. It answers the end-to-end driver's
// "eval" requests on standard input, so both are measured the same way. A second page
// opens a second window in the same web process, as the customer display shares the
// main window's; a request for the window "customer_display" is evaluated there.
//   bare_webview <page.html> [<second-page.html>]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

// The main window's view; evaluate() runs a request here unless its "window" is
// "customer_display".
WebKitWebView* view = nullptr;
// Stays null unless a second page was given, so a "customer_display" request then gets "no such
// window".
WebKitWebView* second_view = nullptr;

void answer(const nlohmann::json& id, bool ok, const nlohmann::json& value) {
    // ordered_json keeps "id" first; the second key is "value" on success and "error" on failure.
    nlohmann::ordered_json line{{"id", id}, {"ok", ok}};
    line[ok ? "value" : "error"] = value;
    // std::endl flushes, so the driver sees each answer as soon as it is written.
    std::cout << line.dump() << std::endl;
}

void evaluate(nlohmann::json request) {
    // Wraps the expression in a function body so that its result is returned; a missing "eval"
    // returns null. For example, "document.title" becomes "return (\ndocument.title\n);".
    const std::string body = "return (\n" + request.value("eval", std::string("null")) + "\n);";
    // Kept on the heap because it must outlive this call: the async callback takes it over through
    // its user data.
    auto id = std::make_unique<nlohmann::json>(request.value("id", nlohmann::json()));
    WebKitWebView* target = request.value("window", std::string("main")) == "customer_display" ? second_view : view;
    if (!target) {
        answer(*id, false, "no such window");
        return;
    }
    webkit_web_view_call_async_javascript_function(
        target, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the id released below, so it is freed on every path.
            std::unique_ptr<nlohmann::json> request_id(static_cast<nlohmann::json*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                answer(*request_id, false, error ? error->message : "failed");
                if (error) g_error_free(error);
                return;
            }
            // undefined has no JSON text, so it is answered as null; other values are parsed back
            // so the answer embeds the value itself, not a string.
            char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            answer(*request_id, true, json ? nlohmann::json::parse(json) : nlohmann::json());
            g_free(json);
            g_object_unref(value);
        },
        id.release()); // taken back by the callback
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: bare_webview <page.html> [<second-page.html>]\n";
        return 2;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // Closing the main window ends gtk_main; the second window has no such handler.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
    gtk_widget_show_all(window);
    if (argc == 3) {
        GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(second), 1024, 768);
        // A related view shares the main view's web process, as the customer display does.
        GtkWidget* related = webkit_web_view_new_with_related_view(view);
        gtk_container_add(GTK_CONTAINER(second), related);
        second_view = WEBKIT_WEB_VIEW(related);
        gchar* second_uri = g_filename_to_uri(argv[2], nullptr, nullptr);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(related), second_uri);
        g_free(second_uri);
        gtk_widget_show_all(second);
    }

    // Standard input is read on its own thread so the main loop never blocks; the GTK and WebKit
    // calls are handed to the main thread through g_idle_add.
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            auto request = nlohmann::json::parse(line, nullptr, false);
            // A line that is not a JSON object, including one that fails to parse, gets no answer.
            if (!request.is_object()) continue;
            auto* boxed = new nlohmann::json(std::move(request));
            g_idle_add(
                [](gpointer data) -> gboolean {
                    std::unique_ptr<nlohmann::json> r(static_cast<nlohmann::json*>(data));
                    evaluate(*r);
                    return G_SOURCE_REMOVE;
                },
                boxed);
        }
        // The end of input ends the main loop, and so the process, from the main thread.
        g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    }).detach();
    gtk_main();
    return 0;
}
