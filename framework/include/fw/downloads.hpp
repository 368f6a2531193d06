#pragma once
// Which downloads a page may start, how large one may grow, and what the application
// hears of each.

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// A download that grows past this is stopped and its partial file removed.
inline constexpr std::uint64_t kMaxDownloadBytes = 64ull * 1024 * 1024;

// Only documents of the built-in page keep their downloads: the window's committed top
// document (`page_url`) must be built-in content, and so must what it downloads
// (`download_uri`): a built-in file, or a blob that such a document made.
bool download_allowed(std::string_view page_url, std::string_view download_uri);

// What became of one download that a page started.
struct DownloadOutcome {
    enum class Kind {
        Saved,    // written whole into the folder
        Failed,   // the engine or the file system gave up; no partial file is left
        Refused,  // not from the built-in page: nothing was fetched or written
        TooLarge, // stopped at kMaxDownloadBytes; no partial file is left
    };
    Kind kind;
    std::string window_label; // the window whose page started it; empty when none did
    std::string file_name;    // the file's name in the folder; empty when none was chosen
    std::string folder;       // the download folder
    std::string source;       // the origin of the document or file refused (Refused only)
};

} // namespace fw
