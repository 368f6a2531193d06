/*
 * Builds the Arabic notice for a finished download and shows it in a window. download_notice_text
 * picks one sentence per outcome kind and wraps file names, folders and sources in directional
 * isolates; show_download_notice picks the window that shows it.
 */
#include "download_notice.hpp"

#include <string_view>

namespace quellor {
namespace {

// First-strong isolate ... pop directional isolate.
std::string isolated(std::string_view text) { return "\u2068" + std::string(text) + "\u2069"; }

} // namespace

std::string download_notice_text(const fw::DownloadOutcome& outcome) {
    using Kind = fw::DownloadOutcome::Kind;
    // An empty file name gives the bare word, with no isolate.
    const std::string file = outcome.file_name.empty() ? "الملف" : "الملف " + isolated(outcome.file_name);
    switch (outcome.kind) {
    case Kind::Saved: return "تم حفظ " + file + " في " + isolated(outcome.folder);
    case Kind::Failed: return "تعذّر حفظ " + file + " في " + isolated(outcome.folder);
    case Kind::TooLarge: return "لم يُحفظ " + file + ": حجمه أكبر من 64 ميغابايت";
    case Kind::Refused: return "رُفض تنزيل ملف من " + isolated(outcome.source) + ": لا يحفظ النظام إلا ملفات صفحاته";
    }
    // Reached only for a kind outside the four cases, and gives an empty notice.
    return {};
}

void show_download_notice(const fw::AppHandle& app, const fw::DownloadOutcome& outcome) {
    auto window = app.get_window(outcome.window_label);
    if (!window) window = app.get_window("main");
    // With neither window open, no notice is shown.
    if (window) window->show_notice(download_notice_text(outcome));
}

} // namespace quellor
