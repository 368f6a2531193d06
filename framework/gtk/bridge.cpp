// The native half of the command channel. A call is decided on its name and on the
// document that sent it before anything else of it is read; only then are its
// arguments measured, read and parsed, and handed to the application's handler or a
// framework group.

#include "bridge_script.hpp"
#include "glib_ptr.hpp"
#include "state.hpp"

#include "fw/access.hpp"
#include "fw/call_limits.hpp"
#include "fw/log.hpp"
#include "fw/page_json.hpp"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

namespace fw::detail {

// Implemented in core_commands.cpp.
bool handle_framework_command(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowState>& window,
                              const std::string& group, const std::string& command, const nlohmann::json& args,
                              nlohmann::ordered_json& reply, std::string& error);

namespace {

constexpr std::string_view kTarget = "fw::ipc";
constexpr std::size_t kKeyBytes = 32;

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const noexcept { webkit_script_message_reply_unref(reply); }
};

struct BridgeContext {
    std::weak_ptr<AppState> app;
    std::weak_ptr<WindowState> window;
};

// 256 bits from the kernel's generator, as hex digits.
std::string new_bridge_key() {
    unsigned char random[kKeyBytes];
    std::size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t got = getrandom(random + filled, sizeof random - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) fatal("cannot read random bytes for the command channel: " + os_error_text(got < 0 ? errno : EIO));
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char byte : random) {
        key += kHex[byte >> 4];
        key += kHex[byte & 0xF];
    }
    return key;
}

// Puts the relay holding `window.next_bridge_key` in place of the one installed before.
void install_relay_script(WindowState& window, WebKitUserContentManager* content) {
    if (window.bridge_script) webkit_user_content_manager_remove_script(content, window.bridge_script.get());
    const std::string source = bridge_relay_script(window.next_bridge_key);
    window.bridge_script.reset(webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                kBridgeWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, window.bridge_script.get());
}

// Replies travel as JSON text in a string of the message's own JavaScript context.
void send_reply(JSCContext* context, WebKitScriptMessageReply* reply, bool ok, const nlohmann::ordered_json& value) {
    nlohmann::ordered_json body{{"ok", ok}};
    body[ok ? "value" : "error"] = value;
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto result = adopt(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
}

// A member of the message, or null; owns its reference.
struct Member {
    Member(JSCValue* object, const char* name) : value(jsc_value_object_get_property(object, name)) {}
    bool is_string() const { return value && jsc_value_is_string(value.get()); }
    GObjectPtr<JSCValue> value;
};

// The `length` of a string, read without converting the string.
std::size_t length_of(JSCValue* value) {
    const GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
    const double units = length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

// The whole string in UTF-8, NUL characters and what follows them included.
std::string whole_string(JSCValue* value) {
    const GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data ? data : "", data ? size : 0);
}

// The arguments of a call, or the text that refuses them.
using Body = std::variant<CommandCall::Body, std::string>;

Body read_json_arguments(const std::string& name, JSCValue* text) {
    if (auto refusal = arguments_length_refusal(name, length_of(text))) return *refusal;
    auto parsed = parse_page_json(whole_string(text));
    if (const auto* error = std::get_if<PageJsonError>(&parsed)) return arguments_refusal(name, *error);
    return CommandCall::Body(std::move(std::get<nlohmann::json>(parsed)));
}

// A byte body: the JSON text of an array of integers 0 to 255.
Body read_byte_body(const std::string& name, JSCValue* text) {
    static const std::string kMalformed = "invoke: malformed call";
    // Longer text cannot hold an allowed body in the form the bridge writes.
    if (length_of(text) > kMaxByteBodyTextLength) return *byte_body_refusal(name, kMaxByteBodyLength + 1);
    auto parsed = parse_page_json(whole_string(text), 1); // a flat array, nothing nested
    const auto* array = std::get_if<nlohmann::json>(&parsed);
    if (!array || !array->is_array()) return kMalformed;
    if (auto refusal = byte_body_refusal(name, array->size())) return *refusal;
    CommandCall::Bytes out;
    out.reserve(array->size());
    for (const auto& element : *array) {
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) return kMalformed;
        out.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return CommandCall::Body(std::move(out));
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

    // 1. The name, bounded before it is copied.
    const Member name_member(message, "cmd");
    if (!name_member.is_string()) {
        send_reply(context, reply, false, "invoke: malformed call");
        return TRUE;
    }
    if (auto refusal = command_name_refusal(length_of(name_member.value.get()))) {
        send_reply(context, reply, false, *refusal);
        return TRUE;
    }
    const std::string name = whole_string(name_member.value.get());

    // 2. The sender: only the relay in the committed top document holds its key, and
    //    that document must be one the rules grant the command to.
    const std::string& page_url = window->committed_url;
    const Member key_member(message, "key");
    const bool from_top_bridge = !window->bridge_key.empty() && key_member.is_string() &&
                                 length_of(key_member.value.get()) == window->bridge_key.size() &&
                                 whole_string(key_member.value.get()) == window->bridge_key;
    const AccessDecision decision =
        from_top_bridge ? decide_access(app->context.access_rules, CallSite{name, window->label, window->label, page_url})
                        : AccessDecision{AccessDecision::Route::Refused, {}, {}};
    if (decision.route == AccessDecision::Route::Refused) {
        FW_LOG(log::Level::Debug, kTarget,
               "refused `" + name + "` from " + (from_top_bridge ? origin_of(page_url) : "a document without the window's key"));
        send_reply(context, reply, false, "Command " + name + " not allowed by ACL");
        return TRUE;
    }

    // 3. The arguments: measured, then read and parsed.
    Body arguments = std::string("invoke: malformed call");
    if (const Member json_member(message, "json"); json_member.is_string()) {
        arguments = read_json_arguments(name, json_member.value.get());
    } else if (const Member bytes_member(message, "bytes"); bytes_member.is_string()) {
        arguments = read_byte_body(name, bytes_member.value.get());
    }
    if (const auto* refusal = std::get_if<std::string>(&arguments)) {
        send_reply(context, reply, false, *refusal);
        return TRUE;
    }
    CommandCall::Body body = std::move(std::get<CommandCall::Body>(arguments));

    if (decision.route == AccessDecision::Route::FrameworkGroup) {
        nlohmann::ordered_json value;
        std::string error;
        // Handed on by reference: a page's value is never copied on this stack.
        const nlohmann::json no_arguments = nlohmann::json::object();
        const auto* json_args = std::get_if<nlohmann::json>(&body);
        if (!handle_framework_command(app, window, decision.group, decision.group_command,
                                      json_args ? *json_args : no_arguments, value, error)) {
            send_reply(context, reply, false, "plugin " + decision.group + " not found");
        } else if (!error.empty()) {
            send_reply(context, reply, false, error);
        } else {
            send_reply(context, reply, true, value);
        }
        return TRUE;
    }

    // The channel to the page stays open until the answer has gone out; both references
    // are let go on the main loop, where the answer is sent.
    struct Channel {
        GObjectPtr<JSCContext> context;
        std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
    };
    auto channel = std::make_shared<Channel>(
        Channel{ref(context), std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>(webkit_script_message_reply_ref(reply))});
    // Exactly one answer goes out: the handler's (now or later, from any thread), or
    // ours when it gave none. Whichever comes second finds the flag set and does nothing.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto finish = [channel](bool ok, const nlohmann::ordered_json& value) {
        send_reply(channel->context.get(), channel->reply.get(), ok, value);
        channel->reply.reset();
        channel->context.reset();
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

void bridge_load_started(WindowState& window) {
    // The document that is loading gets a key no earlier document has seen, so a key
    // that leaked from a page shown before is worth nothing. The current document keeps
    // its own key until it is replaced.
    if (!window.view) return;
    window.next_bridge_key = new_bridge_key();
    install_relay_script(window, webkit_web_view_get_user_content_manager(window.view));
}

void bridge_load_committed(WindowState& window) { window.bridge_key = window.next_bridge_key; }

void install_bridge(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowState>& window,
                    WebKitUserContentManager* content) {
    const UserScriptPtr page_script(webkit_user_script_new(kBridgePageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, page_script.get());
    window->next_bridge_key = new_bridge_key();
    install_relay_script(*window, content);

    // Registered in the relay's own world: page scripts and other frames never see it.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, kBridgeWorld);
    connect_owned(content, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                  G_CALLBACK(on_message), std::make_unique<BridgeContext>(BridgeContext{app, window}));
}

} // namespace fw::detail
