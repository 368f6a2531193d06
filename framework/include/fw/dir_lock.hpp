#pragma once
// An exclusive lock on a directory, so that only one process at a time works on what it
// holds. The lock is a kernel lock (flock) on the file `instance.lock` inside the
// directory: it ends with the process that holds it, however that process ends, so a
// crash or a SIGKILL never leaves a stale lock behind. The file itself stays; its
// presence means nothing.

#include "fw/unique_fd.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

enum class DirLockOutcome {
    acquired,        // this process now holds the directory
    held_elsewhere,  // another open lock file, in this process or another, holds it
    failed,          // the lock file could not be made, opened or locked; see `problem`
};

struct DirLockAttempt;

class DirLock {
public:
    static constexpr std::string_view kFileName = "instance.lock";

    // Creates the directory (owner-only, parents too) when it is missing, then takes the
    // lock without waiting. The lock file is created owner-only and opened without
    // following a symbolic link; anything but a regular file in its place fails, and so
    // does a file that cannot be opened for writing or locked.
    static DirLockAttempt acquire(const std::filesystem::path& dir);

    DirLock(DirLock&&) noexcept = default;
    DirLock& operator=(DirLock&&) noexcept = default;
    // Releases the lock.
    ~DirLock() = default;

    // Holds the lock until the process ends; the object is left empty.
    void keep_until_exit() &&;

private:
    explicit DirLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

struct DirLockAttempt {
    DirLockOutcome outcome = DirLockOutcome::failed;
    std::optional<DirLock> lock;  // set when acquired
    std::string error;            // set when failed: the problem with the path that has it
    // Set when failed: what is wrong, as a phrase after the lock file's (or, when the directory
    // itself could not be made, the directory's) name: "is a symbolic link", "is a folder",
    // "is a named pipe", "cannot be opened: <reason>", "cannot be locked: <reason>"...
    std::string problem;
    // Whether `problem` is the lock file's; false when the directory could not be made.
    bool lock_file_problem = false;
};

} // namespace fw
