// The one line a launch writes when another instance runs on its data folder.

#include "lib.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// `folder` is the path passed in, and `shown` is how that path must appear in the printed line.
struct Case {
    const char* folder;
    const char* shown;
};

class DataDirInUseLine : public ::testing::TestWithParam<Case> {};

// The line must start with the fixed wording and contain the folder followed by a comma. Its only
// newline must be the last character, and no control character may appear before it.
TEST_P(DataDirInUseLine, NamesTheFolderOnOneLine) {
    const std::string line = quellor::data_dir_in_use_line(GetParam().folder);
    EXPECT_EQ(line.rfind("Quellor is already running on the data folder ", 0), 0U) << line;
    // The space before the path and the comma after it make the whole path match, not just a part
    // of it.
    EXPECT_NE(line.find(std::string(" ") + GetParam().shown + ","), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.back(), '\n');
    // The cast keeps UTF-8 bytes of non-ASCII names at 0x80 or above, so they pass. Any byte below
    // 0x20, or 0x7F, could split the line or act as a terminal escape.
    EXPECT_TRUE(std::none_of(line.begin(), line.end() - 1, [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    })) << line;
}

// Non-ASCII paths must appear unchanged. Control bytes become \x followed by two lowercase hex
// digits, while printable characters such as "[2J" stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Folders, DataDirInUseLine,
    ::testing::Values(Case{"/home/cashier/.local/share/com.quellor.desktop", "/home/cashier/.local/share/com.quellor.desktop"},
                      Case{"/home/ليلى/بيانات/com.quellor.desktop", "/home/ليلى/بيانات/com.quellor.desktop"},
                      Case{"/tmp/two\nlines\r\x1b[2J\x7f/com.quellor.desktop", "/tmp/two\\x0alines\\x0d\\x1b[2J\\x7f/com.quellor.desktop"}));

// `problem` is what went wrong, `lock_file_problem` says whether it concerns the lock file or the
// folder, and `says` is the wording expected in the line.
struct Unlockable {
    const char* problem;
    bool lock_file_problem;
    const char* says;
};

class DataDirUnlockableLine : public ::testing::TestWithParam<Unlockable> {};

// The line reads: the folder, a colon, what went wrong, then "; this launch ends", all on a single
// line.
TEST_P(DataDirUnlockableLine, NamesTheFolderAndWhatIsWrongOnOneLine) {
    const std::string line =
        quellor::data_dir_unlockable_line("/home/cashier/.local/share/com.quellor.desktop", GetParam().problem, GetParam().lock_file_problem);
    EXPECT_EQ(line.rfind(std::string("Quellor cannot start on the data folder /home/cashier/.local/share/com.quellor.desktop: ") +
                             GetParam().says + "; this launch ends",
                         0),
              0U)
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_EQ(line.back(), '\n');
}

// When the problem concerns the lock file, the wording starts with the lock file's name; otherwise
// it starts with "the folder". A newline inside the problem text is escaped as \x0a.
INSTANTIATE_TEST_SUITE_P(
    Problems, DataDirUnlockableLine,
    ::testing::Values(Unlockable{"is a symbolic link", true, "its lock file instance.lock is a symbolic link"},
                      Unlockable{"cannot be opened: Operation not permitted", true,
                                 "its lock file instance.lock cannot be opened: Operation not permitted"},
                      Unlockable{"cannot be created: Not a directory", false, "the folder cannot be created: Not a directory"},
                      Unlockable{"is a\nfolder", true, "its lock file instance.lock is a\\x0afolder"}));

} // namespace
