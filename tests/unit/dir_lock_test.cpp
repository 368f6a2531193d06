// The data directory's lock: one holder at a time, across processes, and never a stale one.

#include "fw/dir_lock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using fw::DirLock;
using fw::DirLockOutcome;

// Each test gets a fresh temporary root. The data directory lies two levels below it and does not
// exist yet, so acquire has to create both levels.
class DirLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so afterwards `pattern` holds the path of the
        // directory it created.
        char pattern[] = "/tmp/dir-lock-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        dir_ = root_ / "share" / "com.example.app";
        lock_file_ = dir_ / DirLock::kFileName;
    }
    // This also removes the directories and files that acquire created under the root.
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    fs::path dir_;
    fs::path lock_file_;
};

// lstat reports a symbolic link's own type and mode, not those of its target.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Returns the whole file as text, or an empty string if the file cannot be opened.
std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DirLockTest, MakesTheMissingDirectoryAndAnOwnerOnlyLockFile) {
    auto attempt = DirLock::acquire(dir_);
    ASSERT_EQ(attempt.outcome, DirLockOutcome::acquired) << attempt.error;
    EXPECT_TRUE(attempt.lock);
    EXPECT_TRUE(S_ISDIR(mode_of(dir_)));
    EXPECT_EQ(mode_of(dir_) & 0777, 0700U);
    // Acquire also creates the parent it needs, and that parent must be owner-only as well.
    EXPECT_EQ(mode_of(dir_.parent_path()) & 0777, 0700U);
    EXPECT_TRUE(S_ISREG(mode_of(lock_file_)));
    EXPECT_EQ(mode_of(lock_file_) & 0777, 0600U);
}

// A second acquire while the first one is held is refused as held_elsewhere, with no lock and no
// error text. Trying twice shows that a refusal leaves nothing behind, and the lock is free again
// once the first holder ends.
TEST_F(DirLockTest, OneHolderAtATimeUntilItLetsGo) {
    {
        const auto first = DirLock::acquire(dir_);
        ASSERT_TRUE(first.lock);
        for (int i = 0; i < 2; ++i) {
            const auto again = DirLock::acquire(dir_);
            EXPECT_EQ(again.outcome, DirLockOutcome::held_elsewhere);
            EXPECT_FALSE(again.lock);
            EXPECT_TRUE(again.error.empty()) << again.error;
        }
    }
    EXPECT_EQ(DirLock::acquire(dir_).outcome, DirLockOutcome::acquired);
}

TEST_F(DirLockTest, KeptUntilExitOutlivesTheObject) {
    {
        auto attempt = DirLock::acquire(dir_);
        ASSERT_TRUE(attempt.lock);
        // keep_until_exit takes the lock by rvalue. Once the scope ends, a new acquire in this
        // same process is still refused, so the hold no longer depends on the object's lifetime.
        std::move(*attempt.lock).keep_until_exit();
    }
    EXPECT_EQ(DirLock::acquire(dir_).outcome, DirLockOutcome::held_elsewhere);
}

// The engine starts helper processes from the holder; they must not carry the lock on.
TEST_F(DirLockTest, AProgramStartedByTheHolderDoesNotKeepTheLock) {
    // Holding the attempt in a unique_ptr lets the test release it exactly when it wants to, after
    // the child has started its program.
    auto held = std::make_unique<fw::DirLockAttempt>(DirLock::acquire(dir_));
    ASSERT_TRUE(held->lock);
    int execed[2];
    // With O_CLOEXEC, the child's copy of the write end closes when the child runs exec, or when
    // it exits. The parent's read then returns 0 instead of blocking.
    ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(execed[0]);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(execed[1]);
    char byte = 0;
    // The pipe's last writer closes when the child has replaced itself with the program.
    ASSERT_EQ(::read(execed[0], &byte, 1), 0);
    ::close(execed[0]);

    // If the lock's descriptor had been inherited across exec, the sleeping program would still
    // hold the lock, and this acquire would be refused.
    held.reset();
    EXPECT_EQ(DirLock::acquire(dir_).outcome, DirLockOutcome::acquired) << "the started program holds the lock";
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Makes `file` one that cannot be opened for writing: read-only, and for root (whom modes do
// not stop) immutable as well. False when the file system cannot mark it so.
bool make_unopenable(const fs::path& file) {
    // The stream is temporary, so the file is written and closed at the end of this statement,
    // before its mode is changed.
    std::ofstream(file) << "left by an earlier run";
    fs::permissions(file, fs::perms(0400));
    // For a user who is not root, mode 0400 alone already prevents opening the file for writing.
    if (::geteuid() != 0) return true;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The comma operator sets the immutable bit and then writes the flags. The result is false if
    // either ioctl fails, for example on a file system without the flag.
    const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    return marked;
}

// An immutable file cannot be deleted, so the flag must be cleared before the tree is removed.
// O_NOFOLLOW and O_NONBLOCK stop a planted link from being followed and a planted named pipe from
// blocking the open.
void clear_immutable(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
        flags &= ~FS_IMMUTABLE_FL;
        (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

// Leaves the lock file as a holder killed with SIGKILL leaves it. Only system calls in the
// forked child: the test process may have other threads.
void leave_stale_lock(const fs::path& file) {
    // The child takes the lock and then writes one byte to say so. If it cannot, it exits without
    // writing, and the parent's read sees end of file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(10);
        if (::write(ready[1], "r", 1) != 1) ::_exit(11);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other process did not take the lock";
    ::close(ready[0]);
    // Killing and reaping the child makes the kernel release its flock. The file is left behind
    // with no holder, which is the stale state.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// `what` names the case, `plant` puts something in the lock file's place, `outcome` is the
// expected result, and `problem` is the expected start of the failure text.
struct Planted {
    const char* what;
    std::function<void(const fs::path& lock_file, const fs::path& elsewhere)> plant;
    DirLockOutcome outcome;
    const char* problem;  // how the failure begins; empty when the lock is taken
};

class WhatIsInTheLockFilesPlace : public DirLockTest, public ::testing::WithParamInterface<Planted> {
protected:
    // The immutable flag must be cleared first, or removing the tree fails on that file.
    void TearDown() override {
        clear_immutable(lock_file_);
        DirLockTest::TearDown();
    }
};

TEST_P(WhatIsInTheLockFilesPlace, TakesTheLockOrFailsAtOnceNamingTheProblemAndTouchesNothingElse) {
    fs::create_directories(dir_);
    const fs::path elsewhere = root_ / "elsewhere";
    GetParam().plant(lock_file_, elsewhere);
    // ASSERT and GTEST_SKIP inside `plant` only return from the lambda, so the test has to check
    // for them here.
    if (HasFatalFailure() || IsSkipped()) return;
    const auto started = std::chrono::steady_clock::now();
    const auto attempt = DirLock::acquire(dir_);
    // Acquire must neither block on a named pipe nor wait for a lock, so it must return within the
    // time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(attempt.outcome, GetParam().outcome) << attempt.error;
    if (GetParam().outcome == DirLockOutcome::acquired) {
        EXPECT_TRUE(attempt.lock);
        EXPECT_TRUE(attempt.problem.empty()) << attempt.problem;
        // Held: the next one is refused as held, not as broken.
        EXPECT_EQ(DirLock::acquire(dir_).outcome, DirLockOutcome::held_elsewhere);
    } else {
        EXPECT_FALSE(attempt.lock);
        EXPECT_EQ(attempt.problem.rfind(GetParam().problem, 0), 0U) << attempt.problem;
        EXPECT_TRUE(attempt.lock_file_problem);
        // The error text is the lock file's path, one space, and then the problem.
        EXPECT_EQ(attempt.error, lock_file_.string() + " " + attempt.problem);
    }
    // A file reached through a planted link must keep its contents and its 0644 mode, so acquire
    // neither wrote to it through the link nor changed its mode.
    if (fs::exists(fs::symlink_status(elsewhere)) && fs::is_regular_file(fs::symlink_status(elsewhere))) {
        EXPECT_EQ(contents(elsewhere), "someone's file");
        EXPECT_EQ(mode_of(elsewhere) & 0777, 0644U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Planted, WhatIsInTheLockFilesPlace,
    ::testing::Values(
        Planted{"nothing", [](const fs::path&, const fs::path&) {}, DirLockOutcome::acquired, ""},
        Planted{"a regular file", [](const fs::path& file, const fs::path&) { std::ofstream(file) << "left by an earlier run"; },
                DirLockOutcome::acquired, ""},
        Planted{"a stale lock of a killed holder", [](const fs::path& file, const fs::path&) { leave_stale_lock(file); },
                DirLockOutcome::acquired, ""},
        Planted{"a link to a file",
                [](const fs::path& file, const fs::path& elsewhere) {
                    std::ofstream(elsewhere) << "someone's file";
                    fs::permissions(elsewhere, fs::perms(0644));
                    fs::create_symlink(elsewhere, file);
                },
                DirLockOutcome::failed, "is a symbolic link"},
        Planted{"a named pipe", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                DirLockOutcome::failed, "is a named pipe"},
        Planted{"a directory", [](const fs::path& file, const fs::path&) { fs::create_directory(file); },
                DirLockOutcome::failed, "is a folder"},
        Planted{"a file that cannot be opened",
                [](const fs::path& file, const fs::path&) {
                    if (!make_unopenable(file)) GTEST_SKIP() << "this file system cannot make a file immutable";
                },
                DirLockOutcome::failed, "cannot be opened: "}),
    [](const ::testing::TestParamInfo<Planted>& info) {
        // The name is built from the case description, with each character that is not a letter or
        // digit turned into '_', as test names require.
        std::string name;
        for (const char c : std::string(info.param.what)) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        return name;
    });

// A link whose target is missing must make acquire fail without creating the target through the
// link.
TEST_F(DirLockTest, DanglingLinkCreatesNoFileAtItsTarget) {
    fs::create_directories(dir_);
    const fs::path target = root_ / "target";
    fs::create_symlink(target, lock_file_);
    EXPECT_EQ(DirLock::acquire(dir_).outcome, DirLockOutcome::failed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

// A file where the directory should be is a folder problem rather than a lock file problem, and
// the error text must name the directory's path.
TEST_F(DirLockTest, AFileWhereTheDirectoryShouldBeFailsWithItsName) {
    fs::create_directories(dir_.parent_path());
    std::ofstream(dir_) << "not a directory";
    const auto attempt = DirLock::acquire(dir_);
    EXPECT_EQ(attempt.outcome, DirLockOutcome::failed);
    EXPECT_FALSE(attempt.lock_file_problem);
    EXPECT_EQ(attempt.problem.rfind("cannot be created: ", 0), 0U) << attempt.problem;
    EXPECT_NE(attempt.error.find(dir_.string()), std::string::npos) << attempt.error;
}

} // namespace
