// Printing that a page asks for (window.print()): the system print dialog, shown
// without a nested main loop so the workstation keeps running while it is open.

#include "glib_ptr.hpp"
#include "state.hpp"

#include "fw/log.hpp"

#include <gtk/gtkunixprint.h>

namespace fw::detail {
namespace {

constexpr std::string_view kTarget = "fw::print";

void print_failed(WebKitPrintOperation*, GError* error, gpointer) {
    FW_LOG(log::Level::Warn, kTarget, std::string("printing failed: ") + (error ? error->message : "unknown error"));
}

constexpr const char* kOpenDialogKey = "fw-print-dialog";

void dialog_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data); // held by the handler until the dialog is gone
    if (response == GTK_RESPONSE_OK) {
        GtkPrintUnixDialog* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
        const auto settings = adopt(gtk_print_unix_dialog_get_settings(print_dialog));
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print_dialog)) {
            gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        }
        // The operation holds itself until it has finished: its "finished" handler lets go.
        WebKitPrintOperation* operation = webkit_print_operation_new(view);
        webkit_print_operation_set_print_settings(operation, settings.get());
        webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(print_dialog));
        g_signal_connect(operation, "failed", G_CALLBACK(print_failed), nullptr);
        g_signal_connect(operation, "finished",
                         G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { const GObjectPtr<WebKitPrintOperation> done(op); }),
                         nullptr);
        webkit_print_operation_print(operation);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Handles the request itself: WebKit's own dialog would run modally inside the
// signal and hold the page's script until it closes.
gboolean print_requested(WebKitWebView* view, WebKitPrintOperation*, gpointer) {
    // One dialog per window: a page that asks again while it is open gets the same one.
    if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(view), kOpenDialogKey))) {
        gtk_window_present(open);
        return TRUE;
    }
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
    gtk_print_unix_dialog_set_manual_capabilities(
        GTK_PRINT_UNIX_DIALOG(dialog),
        static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                          GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                          GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF |
                                          GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_object_set_data(G_OBJECT(view), kOpenDialogKey, dialog);
    // The dialog's handler holds the view until the dialog is gone.
    g_signal_connect_data(dialog, "response", G_CALLBACK(dialog_response), ref(view).release(),
                          [](gpointer data, GClosure*) { const GObjectPtr<WebKitWebView> held(static_cast<WebKitWebView*>(data)); },
                          G_CONNECT_DEFAULT);
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         g_object_set_data(G_OBJECT(data), kOpenDialogKey, nullptr);
                     }),
                     view);
    gtk_widget_show(dialog);
    FW_LOG(log::Level::Debug, kTarget, "print dialog opened");
    return TRUE;
}

} // namespace

void install_print_handling(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(print_requested), nullptr);
}

} // namespace fw::detail
