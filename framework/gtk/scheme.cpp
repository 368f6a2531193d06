// The application scheme: built-in pages served from the asset table.

#include "glib_ptr.hpp"
#include "state.hpp"

#include "fw/serve.hpp"

namespace fw::detail {
namespace {

// Serves one request on the application scheme: it takes the requester's origin from the address
// of the page in the requesting view, passes the URI to serve_asset_request, and hands the built
// body, status and headers back to WebKit.
void handle_request(WebKitURISchemeRequest* request, gpointer data) {
    // `data` is the heap copy of the shared pointer that register_app_scheme hands to the web
    // context.
    const auto& app = *static_cast<std::shared_ptr<AppState>*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Stays "null" when the request has no view or the view has no address yet.
    std::string requester = "null";
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        if (const char* page = webkit_web_view_get_uri(view)) requester = origin_of(page);
    }
    AssetResponse response = serve_asset_request(app->context, uri ? uri : "", kAppOrigin, requester);

    // The bytes stay where the response built them; the buffer owns them until WebKit is done.
    using Body = std::vector<std::uint8_t>;
    auto body = std::make_unique<Body>(std::move(response.body));
    // Pointer and size are read before release() so that they do not depend on the unspecified
    // order of the arguments below.
    const auto* start = body->data();
    const std::size_t size = body->size();
    // The GBytes takes the vector and frees it through delete_data<Body> when its last reference
    // drops.
    const GBytesPtr bytes(g_bytes_new_with_free_func(start, size, delete_data<Body>, body.release()));
    const auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto reply = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers); // takes ownership of the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

} // namespace

void register_app_scheme(const std::shared_ptr<AppState>& app) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->web_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    using Owner = std::shared_ptr<AppState>;
    // The context holds its own copy of the shared pointer, so AppState outlives every request;
    // delete_data<Owner> frees it when the context lets go.
    webkit_web_context_register_uri_scheme(app->web_context.get(), kScheme, handle_request,
                                           std::make_unique<Owner>(app).release(), delete_data<Owner>);
}

} // namespace fw::detail
