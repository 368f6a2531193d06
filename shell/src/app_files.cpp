#include "app_files.hpp"

#include "fw/unique_fd.hpp"
#include "fw/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellor {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

fw::Error os_error(int error_number) { return fw::Error{fw::os_error_text(error_number)}; }

// Owns one open descriptor.
using fw::UniqueFd;

// Removes a temporary file unless it was handed over to its final name.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    ~TempFileGuard() {
        if (armed_) ::unlink(path_.c_str());
    }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    void disarm() noexcept { armed_ = false; }

private:
    std::string path_;
    bool armed_ = true;
};

bool is_existing_directory(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 0 when the directory exists or was made (parents first), else the error number.
int make_directories(const fs::path& dir) {
    if (dir.empty()) return 0;
    if (::mkdir(dir.c_str(), kPrivateDirMode) == 0) return 0;
    int error = errno;
    if (error != ENOENT) {
        return is_existing_directory(dir) ? 0 : error;
    }
    const fs::path parent = dir.parent_path();
    if (parent == dir) return error;
    if (const int parent_error = make_directories(parent); parent_error != 0) {
        return parent_error;
    }
    if (::mkdir(dir.c_str(), kPrivateDirMode) == 0) return 0;
    error = errno;
    return is_existing_directory(dir) ? 0 : error;
}

// The whole file, or nothing on any failure (a directory in its place included).
// Only a regular file is read: a named pipe would block the reader, a device such
// as /dev/zero never ends, and a symbolic link could hand over any file the user
// can read (a link reads as no file; O_NOFOLLOW refuses one swapped in after the
// check). The check before opening keeps such files from being opened at all; the
// one after it covers a swap in between.
std::optional<std::string> read_whole_file(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxStoredFileBytes) {
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
        if (content.size() > kMaxStoredFileBytes) return std::nullopt; // grew while being read
    }
    return content;
}

bool is_temporary_suffix_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::optional<std::string> read_utf8_file(const fs::path& path) {
    auto content = read_whole_file(path);
    if (!content || !fw::is_valid_utf8(*content)) return std::nullopt;
    return content;
}

// 0, or the error number of the failed write.
int write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t count = ::write(fd, content.data(), content.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count == 0) return EIO;
        content.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

// Makes a completed rename durable. The file is already in place when this
// runs, so a directory that cannot be synced does not fail the write.
void sync_directory(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

} // namespace

fw::Result<void> create_private_directory(const fs::path& dir) {
    if (const int error = make_directories(dir); error != 0) {
        return os_error(error);
    }
    return {};
}

fw::Result<void> replace_file_atomically(const fs::path& dir, std::string_view name, std::string_view content) {
    if (auto made = create_private_directory(dir); !made) {
        return made;
    }
    const fs::path target = dir / name;

    // Appended piece by piece: GCC 12 reports a false -Wrestrict for "." + string in a Release build.
    std::string temp_name = ".";
    temp_name.append(name).append(".XXXXXX");
    std::string temp_template = (dir / temp_name).string();
    UniqueFd fd(::mkostemp(temp_template.data(), O_CLOEXEC)); // O_EXCL, unique name
    if (!fd.valid()) {
        return os_error(errno);
    }
    TempFileGuard temp(std::move(temp_template));

    // mkostemp's mode is still subject to the umask; make it exactly owner-only.
    if (::fchmod(fd.get(), kPrivateFileMode) != 0) return os_error(errno);
    if (const int error = write_all(fd.get(), content); error != 0) return os_error(error);
    if (::fsync(fd.get()) != 0) return os_error(errno);
    if (const int error = fd.close(); error != 0) return os_error(error);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return os_error(errno);
    temp.disarm();

    sync_directory(dir);
    return {};
}

std::optional<std::string> read_settings_file(const fs::path& dir) {
    const auto text = read_utf8_file(dir / kSettingsFileName);
    // The reader would skip a byte-order mark; JSON has none, so such a file holds no address.
    if (!text || text->starts_with("\xEF\xBB\xBF")) return std::nullopt;
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt; // a parse failure is "discarded", not an object
    const auto member = document.find("web_app_url");
    if (member == document.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

fw::Result<void> write_settings_file(const fs::path& dir, const std::string& normalised_url) {
    nlohmann::json settings = nlohmann::json::object();
    settings["web_app_url"] = normalised_url;
    const std::string content = settings.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return replace_file_atomically(dir, kSettingsFileName, content);
}

std::optional<std::string> read_session_file(const fs::path& dir) {
    return read_utf8_file(dir / kSessionFileName);
}

fw::Result<void> write_session_file(const fs::path& dir, const std::string& session_json) {
    // It could be written, but it would never be read back.
    if (session_json.size() > kMaxStoredFileBytes) return os_error(EFBIG);
    return replace_file_atomically(dir, kSessionFileName, session_json);
}

void clear_session_file(const fs::path& dir) {
    const fs::path path = dir / kSessionFileName;
    struct stat info {};
    // A link in the file's place is removed itself, never what it points to.
    if (::lstat(path.c_str(), &info) == 0) {
        ::unlink(path.c_str()); // a directory in its place, or no permission: it stays
    }
    remove_stale_temporary_files(dir);
}

bool is_temporary_file_name(std::string_view name) {
    // mkostemp's six characters come from letters and digits.
    constexpr std::size_t kSuffixLength = 6;
    for (const std::string_view file : {kSettingsFileName, kSessionFileName}) {
        const std::size_t prefix = 1 + file.size() + 1;
        if (name.size() != prefix + kSuffixLength || name[0] != '.' || name.substr(1, file.size()) != file ||
            name[prefix - 1] != '.') {
            continue;
        }
        const std::string_view suffix = name.substr(prefix);
        if (std::all_of(suffix.begin(), suffix.end(), is_temporary_suffix_char)) return true;
    }
    return false;
}

void remove_stale_temporary_files(const fs::path& dir) {
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), ::closedir);
    if (!stream) return;
    const int dir_fd = ::dirfd(stream.get());
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(stream.get())) {
        if (!is_temporary_file_name(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            stale.emplace_back(entry->d_name);
        }
    }
    // Removed after the walk: a directory stream need not survive changes to its directory.
    for (const std::string& name : stale) ::unlinkat(dir_fd, name.c_str(), 0);
}

} // namespace quellor
