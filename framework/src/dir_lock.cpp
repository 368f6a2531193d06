#include "fw/dir_lock.hpp"

#include "fw/result.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fw {
namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

bool is_dir(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 0 when the directory exists or was made (parents first), else the error number.
int make_directories(const std::filesystem::path& dir) {
    if (dir.empty() || ::mkdir(dir.c_str(), kPrivateDirMode) == 0) return 0;
    const int error = errno;
    if (error != ENOENT) return is_dir(dir) ? 0 : error;
    const std::filesystem::path parent = dir.parent_path();
    if (parent == dir) return error;
    if (const int parent_error = make_directories(parent); parent_error != 0) return parent_error;
    if (::mkdir(dir.c_str(), kPrivateDirMode) == 0 || is_dir(dir)) return 0;
    return errno;
}

// What stands at `path` when it is not a regular file; empty for a regular file or nothing.
std::string kind_of_non_file(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return "is a symbolic link";
    if (S_ISDIR(info.st_mode)) return "is a folder";
    if (S_ISFIFO(info.st_mode)) return "is a named pipe";
    if (S_ISSOCK(info.st_mode)) return "is a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "is a device";
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    return {};
}

void fail(DirLockAttempt& attempt, const std::filesystem::path& path, std::string problem, bool lock_file) {
    attempt.outcome = DirLockOutcome::failed;
    attempt.error = path.string() + " " + problem;
    attempt.problem = std::move(problem);
    attempt.lock_file_problem = lock_file;
}

} // namespace

DirLockAttempt DirLock::acquire(const std::filesystem::path& dir) {
    DirLockAttempt attempt;
    if (const int error = make_directories(dir); error != 0) {
        fail(attempt, dir, "cannot be created: " + os_error_text(error), false);
        return attempt;
    }
    const std::filesystem::path file = dir / kFileName;
    // Opened for writing, as a lock over NFS needs. O_NONBLOCK: a named pipe in the file's place must not
    // hang the start; close-on-exec: the engine's helper processes must not inherit the lock
    // and keep it alive after this process has gone.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       kPrivateFileMode));
    if (!fd) {
        const int error = errno;
        // A link, a folder or a socket in the file's place: named for what it is.
        struct stat there {};
        std::string kind = ::lstat(file.c_str(), &there) == 0 ? kind_of_non_file(there) : std::string();
        fail(attempt, file, kind.empty() ? "cannot be opened: " + os_error_text(error) : std::move(kind), true);
        return attempt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        fail(attempt, file, "cannot be examined: " + os_error_text(errno), true);
        return attempt;
    }
    if (std::string kind = kind_of_non_file(info); !kind.empty()) {
        fail(attempt, file, std::move(kind), true);
        return attempt;
    }
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            attempt.outcome = DirLockOutcome::held_elsewhere;
        } else {
            fail(attempt, file, "cannot be locked: " + os_error_text(errno), true);
        }
        return attempt;
    }
    attempt.outcome = DirLockOutcome::acquired;
    attempt.lock.emplace(DirLock(std::move(fd)));
    return attempt;
}

void DirLock::keep_until_exit() && {
    (void)fd_.release();  // the kernel drops the lock when the process ends
}

} // namespace fw
