// Downloads that pages start (a link with a download name, a generated file): saved
// straight into the user's download folder under the page's file name, never over an
// existing file. Only the built-in page may keep a download; any other is refused before
// anything is fetched, and one that grows past kMaxDownloadBytes is stopped and its
// partial file removed. The application's download hook hears what became of each.

#include "glib_ptr.hpp"
#include "state.hpp"

#include "fw/access.hpp"
#include "fw/download_name.hpp"
#include "fw/downloads.hpp"
#include "fw/log.hpp"

#include <filesystem>
#include <system_error>

namespace fw::detail {
namespace {

constexpr std::string_view kTarget = "fw::download";
constexpr const char* kStateKey = "fw-download";
constexpr std::string_view kLimitText = "64 MiB";
static_assert(kMaxDownloadBytes == 64ull * 1024 * 1024, "kLimitText names the limit");

// What the handlers know of one download; the download object owns it.
struct DownloadState {
    std::weak_ptr<AppState> app;
    std::string window_label;
    std::filesystem::path folder;
    std::string name;           // the page's file name made safe, once known
    std::filesystem::path file; // the reserved file, once one is chosen
    enum class Stop { None, Refused, TooLarge } stop = Stop::None;
    bool reported = false;
};

DownloadState& state_of(WebKitDownload* download) {
    return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

// The XDG download folder, else ~/Downloads.
std::filesystem::path download_folder() {
    if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg == '/') return xdg;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// Tells the application once what became of the download.
void report(DownloadState& state, DownloadOutcome::Kind kind, std::string source = {}) {
    if (state.reported) return;
    state.reported = true;
    const auto app = state.app.lock();
    if (!app || !app->on_download) return;
    const std::string name = state.file.empty() ? state.name : state.file.filename().string();
    app->on_download(AppHandle(app), DownloadOutcome{kind, state.window_label, name, state.folder.string(),
                                                     std::move(source)});
}

// The reserved file, which holds at most part of the download: it was created by us, so
// nothing of the user's is lost.
void remove_partial_file(const DownloadState& state) {
    if (state.file.empty()) return;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(state.file, ignored))) {
        std::filesystem::remove(state.file, ignored);
    }
}

void stop_too_large(WebKitDownload* download, DownloadState& state) {
    state.stop = DownloadState::Stop::TooLarge;
    FW_LOG(log::Level::Warn, kTarget,
           "stopped a download larger than " + std::string(kLimitText) +
               (state.file.empty() ? std::string() : " (" + state.file.string() + ")"));
    webkit_download_cancel(download);
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    DownloadState& state = state_of(download);
    if (state.stop != DownloadState::Stop::None) return TRUE;
    state.name = safe_download_name(suggested ? suggested : "");
    // A size announced beyond the limit is refused before any file is made.
    if (WebKitURIResponse* response = webkit_download_get_response(download);
        response && webkit_uri_response_get_content_length(response) > kMaxDownloadBytes) {
        stop_too_large(download, state);
        return TRUE;
    }
    std::error_code error;
    std::filesystem::create_directories(state.folder, error);
    auto reserved = reserve_download_file(state.folder, suggested ? suggested : "");
    if (!reserved) {
        FW_LOG(log::Level::Error, kTarget,
               "cannot save download into " + state.folder.string() + ": " + reserved.error().message);
        webkit_download_cancel(download);
        return TRUE;
    }
    state.file = reserved.value();
    // The empty file holds the name against other downloads; the download replaces it.
    webkit_download_set_allow_overwrite(download, TRUE);
    const GCharPtr uri(g_filename_to_uri(state.file.c_str(), nullptr, nullptr));
    webkit_download_set_destination(download, uri ? uri.get() : state.file.c_str());
    return TRUE;
}

// A size that was not announced (or was wrong) is caught as the bytes arrive.
void received_data(WebKitDownload* download, guint64, gpointer) {
    DownloadState& state = state_of(download);
    if (state.stop == DownloadState::Stop::None && webkit_download_get_received_data_length(download) > kMaxDownloadBytes) {
        stop_too_large(download, state);
    }
}

void download_failed(WebKitDownload* download, GError* error, gpointer) {
    DownloadState& state = state_of(download);
    switch (state.stop) {
    case DownloadState::Stop::Refused: return; // reported when it was refused
    case DownloadState::Stop::TooLarge:
        remove_partial_file(state);
        report(state, DownloadOutcome::Kind::TooLarge);
        return;
    case DownloadState::Stop::None: break;
    }
    FW_LOG(log::Level::Warn, kTarget,
           std::string("download failed") + (state.file.empty() ? "" : " (" + state.file.string() + ")") + ": " +
               (error ? error->message : "unknown error"));
    remove_partial_file(state);
    report(state, DownloadOutcome::Kind::Failed);
}

void download_finished(WebKitDownload* download, gpointer) {
    DownloadState& state = state_of(download);
    if (state.reported || state.stop != DownloadState::Stop::None) return; // failed said it all
    FW_LOG(log::Level::Info, kTarget, "download saved to " + state.file.string());
    report(state, DownloadOutcome::Kind::Saved);
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    const auto app = static_cast<std::weak_ptr<AppState>*>(data)->lock();
    auto owned = std::make_unique<DownloadState>();
    owned->app = app;
    owned->folder = download_folder();
    DownloadState& state = *owned;
    g_object_set_data_full(G_OBJECT(download), kStateKey, owned.release(), delete_data<DownloadState>);
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
    g_signal_connect(download, "received-data", G_CALLBACK(received_data), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(download_finished), nullptr);

    // The document that asks is the window's committed top document, as the command
    // channel's access rules see it; what it asks for must be built-in too.
    std::shared_ptr<WindowState> window;
    if (WebKitWebView* view = webkit_download_get_web_view(download); view && app) window = window_of_view(*app, view);
    const std::string page = window ? window->committed_url : std::string();
    if (window) state.window_label = window->label;
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* requested = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string uri = requested ? requested : "";
    if (download_allowed(page, uri)) return;

    // Named by the document that asked, or by the file when the document itself is ours.
    std::string source = "a download with no page";
    if (!page.empty()) {
        source = is_builtin_content(page) ? origin_of(std::string_view(uri).substr(uri.starts_with("blob:") ? 5 : 0))
                                          : origin_of(page);
    }
    state.stop = DownloadState::Stop::Refused;
    FW_LOG(log::Level::Warn, kTarget,
           "refused a download from " + source + ": only the built-in page may save files");
    report(state, DownloadOutcome::Kind::Refused, source);
    webkit_download_cancel(download);
}

} // namespace

void install_download_handling(const std::shared_ptr<AppState>& app) {
    using Owner = std::weak_ptr<AppState>;
    connect_owned(app->web_context.get(), "download-started", G_CALLBACK(download_started),
                  std::make_unique<Owner>(app));
}

} // namespace fw::detail
