// Downloads that pages start (a link with a download name, a generated file): saved
// straight into the user's download folder under the page's file name, never over an
// existing file.

#include "state.hpp"

#include "fw/download_name.hpp"
#include "fw/log.hpp"

#include <filesystem>
#include <system_error>

namespace fw::detail {
namespace {

constexpr std::string_view kTarget = "fw::download";
constexpr const char* kReservedKey = "fw-reserved-path";
constexpr const char* kFailedKey = "fw-failed";

// The XDG download folder, else ~/Downloads.
std::filesystem::path download_folder() {
    if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg == '/') return xdg;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

const char* reserved_path(WebKitDownload* download) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedKey));
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::filesystem::path folder = download_folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto reserved = reserve_download_file(folder, suggested ? suggested : "");
    if (!reserved) {
        FW_LOG(log::Level::Error, kTarget, "cannot save download into " + folder.string() + ": " + reserved.error().message);
        webkit_download_cancel(download);
        return TRUE;
    }
    const std::string path = reserved.value().string();
    g_object_set_data_full(G_OBJECT(download), kReservedKey, g_strdup(path.c_str()), g_free);
    // The empty file holds the name against other downloads; the download replaces it.
    webkit_download_set_allow_overwrite(download, TRUE);
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri ? uri : path.c_str());
    g_free(uri);
    return TRUE;
}

void download_failed(WebKitDownload* download, GError* error, gpointer) {
    g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
    const char* path = reserved_path(download);
    FW_LOG(log::Level::Warn, kTarget,
           std::string("download failed") + (path ? std::string(" (") + path + ")" : "") + ": " +
               (error ? error->message : "unknown error"));
    // Do not leave the empty placeholder behind.
    std::error_code ignored;
    if (path && std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) == 0) {
        std::filesystem::remove(path, ignored);
    }
}

void download_finished(WebKitDownload* download, gpointer) {
    if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
    if (const char* path = reserved_path(download)) FW_LOG(log::Level::Info, kTarget, std::string("download saved to ") + path);
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(download_finished), nullptr);
}

} // namespace

void install_download_handling(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
}

} // namespace fw::detail
