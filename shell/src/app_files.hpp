#pragma once
// The two files that the shell keeps in the application data directory: the
// settings file with the store-server address and the session file with the
// signed-in session text. The caller resolves the directory.
//
// Reads never fail: every problem (no directory, no file, unreadable file,
// something other than a regular file in its place, a file larger than
// kMaxStoredFileBytes, text that is not UTF-8, and for the settings file a
// document without a string member `web_app_url`) reads as "nothing stored".
// Reads never block: a named pipe or a device in a file's place is not opened
// for reading. Writes create the directory owner-only when it is missing and
// replace the file atomically with an owner-only file; their errors read like
// "Permission denied (os error 13)".

#include "fw/result.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellor {

inline constexpr std::string_view kSettingsFileName = "quellor-desktop.json";
inline constexpr std::string_view kSessionFileName = "quellor-session.json";

// Far more than any settings or session file the workstation writes; a longer
// file reads as none, and a longer session is not written.
inline constexpr std::size_t kMaxStoredFileBytes = 1024 * 1024;

// The stored server address, exactly as stored (not trimmed, not checked).
std::optional<std::string> read_settings_file(const std::filesystem::path& dir);

// Stores {"web_app_url":"<address>"}: compact, no line end, no other member.
fw::Result<void> write_settings_file(const std::filesystem::path& dir, const std::string& normalised_url);

// The stored session text, byte for byte; an empty file gives "".
std::optional<std::string> read_session_file(const std::filesystem::path& dir);

// Stores exactly the bytes of `session_json`; a text longer than
// kMaxStoredFileBytes is refused with "File too large (os error 27)".
fw::Result<void> write_session_file(const std::filesystem::path& dir, const std::string& session_json);

// Removes the session file when there is one, and any temporary file left by an
// interrupted write; failures are ignored.
void clear_session_file(const std::filesystem::path& dir);

// Removes the temporary files that an interrupted write of either file leaves
// (".<file name>.XXXXXX", regular files only). They may hold a session; nothing
// else in the directory is touched.
void remove_stale_temporary_files(const std::filesystem::path& dir);

// True for a name of the form ".<settings or session file name>.XXXXXX".
bool is_temporary_file_name(std::string_view name);

// Building blocks, public for the tests.

// Creates `dir` and its missing parents with mode 0700 (an existing directory
// is left as it is).
fw::Result<void> create_private_directory(const std::filesystem::path& dir);

// Replaces `dir`/`name` with `content`: a fresh 0600 temporary file
// ".<name>.XXXXXX" in `dir` is written, flushed to disk and renamed over the target. On failure the
// temporary file is removed and the old file is left untouched.
fw::Result<void> replace_file_atomically(const std::filesystem::path& dir, std::string_view name,
                                         std::string_view content);

} // namespace quellor
