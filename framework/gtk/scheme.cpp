// The application scheme: built-in pages served from the asset table.

#include "state.hpp"

#include "fw/serve.hpp"

namespace fw::detail {
namespace {

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& app = *static_cast<std::shared_ptr<AppState>*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string requester = "null";
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        if (const char* page = webkit_web_view_get_uri(view)) requester = origin_of(page);
    }
    AssetResponse response = serve_asset_request(app->context, uri ? uri : "", kAppOrigin, requester);

    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                               body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers); // takes ownership of the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

} // namespace

void register_app_scheme(const std::shared_ptr<AppState>& app) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(
        app->web_context, kScheme, handle_request, new std::shared_ptr<AppState>(app),
        [](gpointer p) { delete static_cast<std::shared_ptr<AppState>*>(p); });
}

} // namespace fw::detail
