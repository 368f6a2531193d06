// The end-to-end driver: the workstation started exactly as `run` starts it, plus a
// line protocol on standard input and output for tests.
//
// Each input line is one JSON request; each gets one JSON line in reply:
//   {"id":N,"window":LABEL,"eval":JS}   evaluate JS in that window's page (promises awaited)
//   {"id":N,"windows":true}             the labels of the open windows
//   {"id":N,"window":LABEL,"invoke":NAME,"args":OBJ}
//                                       call a native command through the page's bridge
//                                       object, as the web application does ("args" may be
//                                       left out; "bytes":[..] sends a raw byte body instead)
//   {"id":N,"window":LABEL,"navigate":URL}
//                                       load URL (an http address, or a built-in path)
//   {"id":N,"window":LABEL,"close":true} ask that window to close, as its close button does (its
//                                       page may keep it open and ask its user first)
//   {"id":N,"window":LABEL,"notice":true} the text of the native notice that window shows now,
//                                       or null
//   {"id":N,"calls":true}               the native command calls received since the last such
//                                       request, in order: [{"window","name","args"}, ...]; a byte
//                                       body appears as its array of byte values
// Replies: {"id":N,"ok":true,"value":V} or {"id":N,"ok":false,"error":TEXT}.
// Logs stay on standard error. End of input ends the application.

#include "lib.hpp"

#include "fw/page_json.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

std::mutex output_mutex;

// The native command calls seen since the last `calls` request.
std::mutex calls_mutex;
json recorded_calls = json::array();

void record_call(const fw::CommandCall& call) {
    json args;
    if (const auto* bytes = std::get_if<fw::CommandCall::Bytes>(&call.body())) args = *bytes;
    else args = std::get<nlohmann::json>(call.body());
    std::lock_guard lock(calls_mutex);
    recorded_calls.push_back(json{{"window", call.window_label()}, {"name", call.name()}, {"args", std::move(args)}});
}

json drain_calls() {
    std::lock_guard lock(calls_mutex);
    return std::exchange(recorded_calls, json::array());
}

void reply(const json& id, bool ok, const json& value_or_error) {
    nlohmann::ordered_json line{{"id", id}, {"ok", ok}};
    line[ok ? "value" : "error"] = value_or_error;
    const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard lock(output_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::optional<fw::Window> find_window(const fw::AppHandle& app, const json& request, const json& id) {
    const auto label = request.value("window", std::string("main"));
    auto window = app.get_window(label);
    if (!window) reply(id, false, "no window labelled `" + label + "`");
    return window;
}

void handle(const fw::AppHandle& app, const json& request) {
    const json id = request.value("id", json());
    if (request.contains("windows")) {
        reply(id, true, app.window_labels());
    } else if (request.contains("calls")) {
        reply(id, true, drain_calls());
    } else if (request.contains("invoke")) {
        if (auto window = find_window(app, request, id)) {
            std::string args;
            if (request.contains("bytes")) args = ", new Uint8Array(" + request.at("bytes").dump() + ")";
            else if (request.contains("args")) args = ", " + request.at("args").dump();
            const std::string expression = "window.__quellorBridge.invoke(" + request.at("invoke").dump() + args +
                                           ").then(v => ({ok: true, value: v === undefined ? null : v}),"
                                           " e => ({ok: false, error: e}))";
            window->evaluate(expression, [id](fw::Result<std::string> result) {
                if (!result) {
                    reply(id, false, result.error().message);
                    return;
                }
                const json outcome = json::parse(result.value(), nullptr, false);
                if (!outcome.is_object()) {
                    reply(id, false, "unexpected outcome " + result.value());
                    return;
                }
                const bool ok = outcome.value("ok", false);
                reply(id, ok, ok ? outcome.value("value", json()) : outcome.value("error", json()));
            });
        }
    } else if (request.contains("notice")) {
        if (auto window = find_window(app, request, id)) {
            const auto text = window->notice();
            reply(id, true, text ? json(*text) : json(nullptr));
        }
    } else if (request.contains("close")) {
        if (auto window = find_window(app, request, id)) {
            window->close();
            reply(id, true, nullptr);
        }
    } else if (request.contains("navigate")) {
        if (auto window = find_window(app, request, id)) {
            window->navigate(request.at("navigate").get<std::string>());
            reply(id, true, nullptr);
        }
    } else if (request.contains("eval")) {
        if (auto window = find_window(app, request, id)) {
            window->evaluate(request.at("eval").get<std::string>(), [id](fw::Result<std::string> result) {
                if (!result) {
                    reply(id, false, result.error().message);
                    return;
                }
                reply(id, true, json::parse(result.value(), nullptr, false));
            });
        }
    } else {
        reply(id, false, "unknown request");
    }
}

void read_requests(fw::AppHandle app) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        json request = json::parse(fw::replace_lone_surrogate_escapes(line), nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            reply(nullptr, false, "request is not a JSON object");
            continue;
        }
        app.run_on_main_thread([app, request = std::move(request)] {
            try {
                handle(app, request);
            } catch (const std::exception& error) {
                reply(request.value("id", json()), false, error.what());
            }
        });
    }
    app.run_on_main_thread([app] { app.exit(0); });
}

} // namespace

int main() {
    quellor::run_with({.after_setup = [](const fw::AppHandle& app) { std::thread(read_requests, app).detach(); },
                       .on_command = record_call});
}
