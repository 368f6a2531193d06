// The native half of the command channel: every call is checked against the
// access rules and then handed to the application's handler or a framework group.

#include "bridge_script.hpp"
#include "state.hpp"

#include "fw/access.hpp"

#include <atomic>
#include "fw/log.hpp"
#include "fw/page_json.hpp"

namespace fw::detail {

// Implemented in core_commands.cpp.
bool handle_framework_command(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowState>& window,
                              const std::string& group, const std::string& command, const nlohmann::json& args,
                              nlohmann::ordered_json& reply, std::string& error);

namespace {

constexpr std::string_view kTarget = "fw::ipc";

struct BridgeContext {
    std::weak_ptr<AppState> app;
    std::weak_ptr<WindowState> window;
};

// Replies travel as JSON text in a string of the message's own JavaScript context.
void send_reply(JSCContext* context, WebKitScriptMessageReply* reply, bool ok, const nlohmann::ordered_json& value) {
    nlohmann::ordered_json body{{"ok", ok}};
    body[ok ? "value" : "error"] = value;
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSCValue* result = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
}

std::string property_string(JSCValue* object, const char* name, bool* present) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string out;
    *present = value && jsc_value_is_string(value);
    if (*present) {
        char* text = jsc_value_to_string(value);
        out = text ? text : "";
        g_free(text);
    }
    if (value) g_object_unref(value);
    return out;
}

// The byte body of a call: an array of integers 0 to 255, or nothing.
std::optional<CommandCall::Bytes> property_bytes(JSCValue* object) {
    JSCValue* value = jsc_value_object_get_property(object, "bytes");
    std::optional<CommandCall::Bytes> out;
    if (value && jsc_value_is_array(value)) {
        char* json = jsc_value_to_json(value, 0);
        const auto parsed = parse_page_json(json ? json : "null");
        g_free(json);
        if (parsed && parsed->is_array()) {
            CommandCall::Bytes bytes;
            bool valid = true;
            for (const auto& element : *parsed) {
                valid = element.is_number_unsigned() && element.get<std::uint64_t>() <= 255;
                if (!valid) break;
                bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
            }
            if (valid) out = std::move(bytes);
        }
    }
    if (value) g_object_unref(value);
    return out;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const auto* bridge = static_cast<BridgeContext*>(data);
    auto app = bridge->app.lock();
    auto window = bridge->window.lock();
    JSCContext* context = jsc_value_get_context(message);
    if (!app || !window || !window->view || !jsc_value_is_object(message)) {
        send_reply(context, reply, false, "invoke: malformed call");
        return TRUE;
    }
    bool has_name = false, has_json = false;
    const std::string name = property_string(message, "cmd", &has_name);
    const std::string json_text = property_string(message, "json", &has_json);
    if (!has_name) {
        send_reply(context, reply, false, "invoke: malformed call");
        return TRUE;
    }
    CommandCall::Body body = nlohmann::json::object();
    if (has_json) {
        auto parsed = parse_page_json(json_text);
        if (!parsed) {
            send_reply(context, reply, false, "invoke: the arguments of `" + name + "` are not valid JSON");
            return TRUE;
        }
        body = std::move(*parsed);
    } else if (auto bytes = property_bytes(message)) {
        body = std::move(*bytes);
    } else {
        send_reply(context, reply, false, "invoke: malformed call");
        return TRUE;
    }

    const std::string& page_url = window->committed_url;
    const AccessDecision decision =
        decide_access(app->context.access_rules, CallSite{name, window->label, window->label, page_url});

    switch (decision.route) {
    case AccessDecision::Route::Refused:
        FW_LOG(log::Level::Debug, kTarget, "refused `" + name + "` from " + origin_of(page_url));
        send_reply(context, reply, false, "Command " + name + " not allowed by ACL");
        return TRUE;
    case AccessDecision::Route::FrameworkGroup: {
        nlohmann::ordered_json value;
        std::string error;
        const nlohmann::json args = std::holds_alternative<nlohmann::json>(body) ? std::get<nlohmann::json>(body)
                                                                               : nlohmann::json::object();
        if (!handle_framework_command(app, window, decision.group, decision.group_command, args, value, error)) {
            send_reply(context, reply, false, "plugin " + decision.group + " not found");
        } else if (!error.empty()) {
            send_reply(context, reply, false, error);
        } else {
            send_reply(context, reply, true, value);
        }
        return TRUE;
    }
    case AccessDecision::Route::AppHandler:
        break;
    }

    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    // Exactly one answer goes out: the handler's (now or later, from any thread), or
    // ours when it gave none. Whichever comes second finds the flag set and does nothing.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto finish = [context, reply](bool ok, const nlohmann::ordered_json& value) {
        send_reply(context, reply, ok, value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    };
    auto respond = [answered, finish](bool ok, const nlohmann::ordered_json& value) {
        if (answered->exchange(true)) return;
        // A handler may answer from another thread; replies go out on the main loop.
        post_to_main([finish, ok, value] { finish(ok, value); });
    };
    // A claimed call dropped unanswered, here or on another thread. Queued, so that an
    // unclaimed call is answered "not found" below first.
    auto dropped = [answered, finish, name] {
        post_to_main([answered, finish, name] {
            if (!answered->exchange(true)) finish(false, "Command " + name + " did not reply");
        });
    };
    bool claimed = false;
    if (app->handler) {
        try {
            claimed = app->handler(CommandCall(name, std::move(body), window->label, app, respond, dropped));
        } catch (const std::exception& error) {
            // A failing command must not take the window down; its caller gets the reason.
            FW_LOG(log::Level::Error, kTarget, "command `" + name + "` failed: " + error.what());
            respond(false, "Command " + name + " failed: " + error.what());
            claimed = true;
        }
    }
    if (!claimed && !answered->exchange(true)) {
        // Not claimed: the page must still get an answer.
        finish(false, "Command " + name + " not found");
    }
    return TRUE;
}

} // namespace

void install_bridge(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowState>& window,
                    WebKitUserContentManager* content) {
    WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, nullptr);
    auto* context = new BridgeContext{app, window};
    g_signal_connect_data(content, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                          G_CALLBACK(on_message), context,
                          [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); },
                          G_CONNECT_DEFAULT);
}

} // namespace fw::detail
