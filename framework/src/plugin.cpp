/*
 * Builds plugins and manages a command's one-shot reply. PluginBuilder collects a setup step and
 * refuses reserved names when built. CommandCall carries a command's name, body, window label and
 * app state; its reply fires at most once, through resolve or reject. A call destroyed or
 * overwritten while its reply is still pending runs the dropped callback instead.
 */
#include "fw/app.hpp"

#include <utility>

namespace fw {

PluginBuilder& PluginBuilder::setup(std::function<Result<>(const AppHandle&)> step) {
    setup_ = std::move(step);
    return *this;
}

Result<Plugin> PluginBuilder::build() {
    // The framework's own plugins live under "core"; an application may not shadow them.
    if (name_.empty() || name_ == "core" || name_.rfind("core:", 0) == 0) {
        return Error{"plugin name `" + name_ + "` is reserved or empty"};
    }
    return Plugin{std::move(name_), std::move(setup_)};
}

CommandCall::CommandCall(std::string name, Body body, std::string window_label,
                         std::shared_ptr<detail::AppState> app, Reply reply, Dropped dropped)
    : name_(std::move(name)), body_(std::move(body)), window_label_(std::move(window_label)), app_(std::move(app)),
      reply_(std::move(reply)), dropped_(std::move(dropped)) {}

// A moved-from call holds no reply, so only the call that was moved last can be dropped.
CommandCall::CommandCall(CommandCall&& other) noexcept
    : name_(std::move(other.name_)), body_(std::move(other.body_)), window_label_(std::move(other.window_label_)),
      app_(std::move(other.app_)), reply_(std::exchange(other.reply_, nullptr)),
      dropped_(std::exchange(other.dropped_, nullptr)) {}

CommandCall& CommandCall::operator=(CommandCall&& other) noexcept {
    if (this != &other) {
        // An unanswered reply held here is reported as dropped, because it is about to be
        // overwritten.
        if (reply_ && dropped_) dropped_();
        name_ = std::move(other.name_);
        body_ = std::move(other.body_);
        window_label_ = std::move(other.window_label_);
        app_ = std::move(other.app_);
        reply_ = std::exchange(other.reply_, nullptr);
        dropped_ = std::exchange(other.dropped_, nullptr);
    }
    return *this;
}

CommandCall::~CommandCall() {
    if (reply_ && dropped_) dropped_();
}

AppHandle CommandCall::app() const { return AppHandle(app_); }

void CommandCall::resolve(const nlohmann::ordered_json& value) {
    if (auto reply = std::exchange(reply_, nullptr)) reply(true, value);
}

void CommandCall::reject(const nlohmann::ordered_json& value) {
    if (auto reply = std::exchange(reply_, nullptr)) reply(false, value);
}

} // namespace fw
