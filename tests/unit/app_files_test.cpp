// The settings and session files of the application data directory.

#include "app_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using std::nullopt;
using std::optional;
using std::string;

// The file names are held as std::string for joining paths and comparing directory listings.
const string kSettings(quellor::kSettingsFileName);
const string kSession(quellor::kSessionFileName);

// ASSERT in a void helper returns only from the helper, so the calling test goes on after a failed
// write.
void write_raw(const fs::path& path, const string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << path;
}

// nullopt marks a file that could not be opened, which tells it apart from an empty file.
optional<string> read_raw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullopt;
    return string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat reports a link's own mode, not its target's. The mask drops the file-type bits. A missing
// path gives all bits set, which never equals an expected mode.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return static_cast<mode_t>(-1);
    return info.st_mode & 07777;
}

// The full listing lets tests show that no temporary file was left beside the real ones.
std::set<string> entries(const fs::path& dir) {
    std::set<string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// A fresh directory per test, with the umask that desktop sessions usually have.
class AppFilesTest : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX and creates the directory, so parallel runs do not share a root.
    void SetUp() override {
        saved_umask_ = ::umask(022);
        string name = (fs::temp_directory_path() / "quellor-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root_ = name;
        // The two levels below the root are not created, so every write must make its parents
        // itself.
        data_ = root_ / "Application Support" / "com.quellor.desktop";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        ::umask(saved_umask_);
    }

    fs::path root_;
    fs::path data_; // not created: the writes create it
    mode_t saved_umask_ = 022;
};

// Lowers the process's file-size limit for one scope, so that writes fail with
// EFBIG. Unlike permission bits, this also stops root.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that passing the limit makes write fail with EFBIG instead of killing
    // the test process. active_ records whether the lower limit took effect.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // The limit and the signal handler are restored when the scope ends, so later writes in the
    // test are not limited.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    [[nodiscard]] bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

// ---------------------------------------------------------------- settings

TEST_F(AppFilesTest, ReadSettingsWithoutDirectoryOrFile) {
    // A missing directory and a missing file both read as no settings.
    EXPECT_EQ(quellor::read_settings_file(data_), nullopt);
    fs::create_directories(data_);
    EXPECT_EQ(quellor::read_settings_file(data_), nullopt);
}

TEST_F(AppFilesTest, ReadSettingsContents) {
    // A string value is returned exactly as stored, without checking it as an address. Anything
    // else gives nullopt: a value that is not a string, a key in another case, a top level that is
    // not an object, text after the document, a trailing comma, invalid UTF-8 or a byte-order
    // mark.
    const std::vector<std::pair<string, optional<string>>> cases = {
        {R"({"web_app_url":"https://192.0.2.10"})", "https://192.0.2.10"},
        {R"({"web_app_url":" ftp://x "})", " ftp://x "}, // kept as stored, blanks included
        {R"({"web_app_url":""})", ""},
        {R"({"other":[1,2],"web_app_url":"https://a","z":null})", "https://a"},
        {"\n\t {\"web_app_url\" : \"https://a\"}\r\n ", "https://a"},
        {R"({"web_app_url":"https://a/\u0627"})", "https://a/\u0627"},
        {R"({"web_app_url":"https://a\"b\\c"})", "https://a\"b\\c"},
        {R"({"web_app_url":5})", nullopt},
        {R"({"web_app_url":null})", nullopt},
        {R"({"web_app_url":["https://a"]})", nullopt},
        {R"({"web_app_url":{"x":"https://a"}})", nullopt},
        {R"({"WEB_APP_URL":"https://a"})", nullopt},
        {R"([{"web_app_url":"https://a"}])", nullopt},
        {R"("https://a")", nullopt},
        {"42", nullopt},
        {"null", nullopt},
        {"", nullopt},
        {"   \n", nullopt},
        {R"({"web_app_url":"https://a")", nullopt},
        {R"({"web_app_url":"https://a"} x)", nullopt},
        {R"({"web_app_url":"https://a"}{})", nullopt},
        {R"({"web_app_url":"https://a",})", nullopt},
        {"{\"web_app_url\":\"https://\xff\"}", nullopt},         // not UTF-8
        {"{\"web_app_url\":\"https://a\"} \xc0\xaf", nullopt},    // overlong form after the document
        {"{\"web_app_url\":\"https://\xed\xa0\x80\"}", nullopt},  // encoded surrogate
        {"\xef\xbb\xbf{\"web_app_url\":\"https://a\"}", nullopt},   // a byte-order mark is not JSON
    };
    fs::create_directories(data_);
    for (const auto& [content, expected] : cases) {
        // Each case overwrites the same file, so the reader sees only that case's bytes.
        write_raw(data_ / kSettings, content);
        EXPECT_EQ(quellor::read_settings_file(data_), expected) << content;
    }
}

// A directory with the settings file's name reads as no settings rather than failing.
TEST_F(AppFilesTest, ReadSettingsWithDirectoryInPlaceOfTheFile) {
    fs::create_directories(data_ / kSettings);
    EXPECT_EQ(quellor::read_settings_file(data_), nullopt);
}

// The writer's bytes are compared exactly (compact JSON, escaped quotes and backslashes, no
// trailing newline), and each value must read back unchanged, including the empty string.
TEST_F(AppFilesTest, WriteSettingsWritesCompactJsonWithoutLineEnd) {
    const std::vector<std::pair<string, string>> cases = {
        {"https://192.0.2.10/api", R"({"web_app_url":"https://192.0.2.10/api"})"},
        {"http://localhost:5183", R"({"web_app_url":"http://localhost:5183"})"},
        {"https://[2001:db8::1]", R"({"web_app_url":"https://[2001:db8::1]"})"},
        {"https://x/a\"b\\c", R"({"web_app_url":"https://x/a\"b\\c"})"},
        {"", R"({"web_app_url":""})"},
    };
    for (const auto& [url, bytes] : cases) {
        const auto result = quellor::write_settings_file(data_, url);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a successful result.
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(read_raw(data_ / kSettings), bytes);
        EXPECT_EQ(quellor::read_settings_file(data_), url);
    }
}

TEST_F(AppFilesTest, WriteSettingsDropsOtherMembers) {
    fs::create_directories(data_);
    // The whole file is replaced by one member; the other members in the old file are not carried
    // over.
    write_raw(data_ / kSettings, R"({"theme":"dark","web_app_url":"https://old","zoom":2})");
    ASSERT_TRUE(quellor::write_settings_file(data_, "https://new").ok());
    EXPECT_EQ(read_raw(data_ / kSettings), R"({"web_app_url":"https://new"})");
}

// ---------------------------------------------------------------- permissions

TEST_F(AppFilesTest, CreatesOwnerOnlyDirectoriesAndFiles) {
    ASSERT_TRUE(quellor::write_settings_file(data_, "https://a").ok());
    ASSERT_TRUE(quellor::write_session_file(data_, "{}").ok());
    // Missing parent directories are created owner-only too, not just the data directory.
    EXPECT_EQ(mode_of(root_ / "Application Support"), 0700u); // missing parents too
    EXPECT_EQ(mode_of(data_), 0700u);
    EXPECT_EQ(mode_of(data_ / kSettings), 0600u);
    EXPECT_EQ(mode_of(data_ / kSession), 0600u);
    // Exactly the two files remain, so each write's temporary file was renamed into place.
    EXPECT_EQ(entries(data_), (std::set<string>{kSettings, kSession}));
}

TEST_F(AppFilesTest, LeavesAnExistingDirectoryAsItIs) {
    fs::create_directories(data_);
    // An existing directory with wider permissions is not narrowed; only the file written gets
    // 0600.
    ASSERT_EQ(::chmod(data_.c_str(), 0755), 0);
    ASSERT_TRUE(quellor::write_session_file(data_, "s").ok());
    EXPECT_EQ(mode_of(data_), 0755u);
    EXPECT_EQ(mode_of(data_ / kSession), 0600u);
}

TEST_F(AppFilesTest, ReplacedFilesBecomeOwnerOnly) {
    fs::create_directories(data_);
    write_raw(data_ / kSettings, R"({"web_app_url":"https://old"})");
    write_raw(data_ / kSession, "old");
    // The old files are made readable by others first, to show that each rewrite sets 0600
    // whatever mode the old file had.
    ASSERT_EQ(::chmod((data_ / kSettings).c_str(), 0644), 0);
    ASSERT_EQ(::chmod((data_ / kSession).c_str(), 0666), 0);
    ASSERT_TRUE(quellor::write_settings_file(data_, "https://new").ok());
    ASSERT_TRUE(quellor::write_session_file(data_, "new").ok());
    EXPECT_EQ(mode_of(data_ / kSettings), 0600u);
    EXPECT_EQ(mode_of(data_ / kSession), 0600u);
}

TEST_F(AppFilesTest, OwnerOnlyWhateverTheUmask) {
    ::umask(0);
    ASSERT_TRUE(quellor::write_session_file(data_, "s").ok());
    EXPECT_EQ(mode_of(data_), 0700u);
    EXPECT_EQ(mode_of(data_ / kSession), 0600u);
}

// ---------------------------------------------------------------- failures

TEST_F(AppFilesTest, DirectoryThatCannotBeCreated) {
    // A regular file where a parent directory should be.
    write_raw(root_ / "plain", "x");
    // Errors read as the system text followed by "(os error N)"; here a path component is a
    // regular file, which is ENOTDIR, 20 on Linux.
    const auto below_file = quellor::write_settings_file(root_ / "plain" / "data", "https://a");
    ASSERT_FALSE(below_file.ok());
    EXPECT_EQ(below_file.error().message, "Not a directory (os error 20)");

    // A regular file where the data directory should be.
    const auto file_as_dir = quellor::write_session_file(root_ / "plain", "s");
    ASSERT_FALSE(file_as_dir.ok());
    EXPECT_EQ(file_as_dir.error().message, "File exists (os error 17)");
    EXPECT_EQ(read_raw(root_ / "plain"), "x");
}

TEST_F(AppFilesTest, TargetNameTakenByADirectory) {
    // rename() refuses to put a file over a directory, for root as well.
    for (const string& name : {kSettings, kSession}) {
        fs::create_directories(data_ / name / "inner");
        write_raw(data_ / name / "inner" / "keep", "keep");
    }
    const auto settings = quellor::write_settings_file(data_, "https://a");
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error().message, "Is a directory (os error 21)");
    const auto session = quellor::write_session_file(data_, "s");
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().message, "Is a directory (os error 21)");

    for (const string& name : {kSettings, kSession}) {
        EXPECT_EQ(read_raw(data_ / name / "inner" / "keep"), "keep");
    }
    // After the failed rename the temporary file is gone as well.
    EXPECT_EQ(entries(data_), (std::set<string>{kSettings, kSession})); // no temporary file left
}

TEST_F(AppFilesTest, FailedWriteLeavesTheOldFileUntouched) {
    // The file-size limit makes the write of the new content fail half way
    // with EFBIG; the old files must keep their bytes and modes.
    fs::create_directories(data_);
    const string old_settings = R"({"web_app_url":"https://old.example"})";
    const string old_session = R"({"token":"old"})";
    write_raw(data_ / kSettings, old_settings);
    write_raw(data_ / kSession, old_session);
    // A non-default mode on the old settings file shows that a failed write does not touch the
    // file's mode.
    ASSERT_EQ(::chmod((data_ / kSettings).c_str(), 0640), 0);

    optional<string> settings_error;
    optional<string> session_error;
    {
        // An 8-byte limit is smaller than both new contents, so each write fails part way through
        // its temporary file.
        const FileSizeLimit limit(8);
        ASSERT_TRUE(limit.active());
        const auto settings = quellor::write_settings_file(data_, "https://new.example/a/much/longer/path");
        if (!settings.ok()) settings_error = settings.error().message;
        const auto session = quellor::write_session_file(data_, string(4096, 's'));
        if (!session.ok()) session_error = session.error().message;
    }
    // EFBIG is 27 on Linux, and both writers report it in the same format.
    EXPECT_EQ(settings_error, "File too large (os error 27)");
    EXPECT_EQ(session_error, "File too large (os error 27)");
    EXPECT_EQ(read_raw(data_ / kSettings), old_settings);
    EXPECT_EQ(read_raw(data_ / kSession), old_session);
    EXPECT_EQ(mode_of(data_ / kSettings), 0640u);
    // Both temporary files were removed after the failed writes.
    EXPECT_EQ(entries(data_), (std::set<string>{kSettings, kSession})); // temporary files removed

    // Within the limit the same call succeeds.
    ASSERT_TRUE(quellor::write_session_file(data_, "short").ok());
    EXPECT_EQ(read_raw(data_ / kSession), "short");
}

// The rename replaces the link itself with a regular file, so the link's target keeps its bytes.
TEST_F(AppFilesTest, SymlinkInPlaceOfTheFileIsReplacedNotFollowed) {
    fs::create_directories(data_);
    write_raw(root_ / "elsewhere", "untouched");
    fs::create_symlink(root_ / "elsewhere", data_ / kSession);
    ASSERT_TRUE(quellor::write_session_file(data_, "new").ok());
    EXPECT_EQ(read_raw(root_ / "elsewhere"), "untouched");
    EXPECT_FALSE(fs::is_symlink(data_ / kSession));
    EXPECT_EQ(read_raw(data_ / kSession), "new");
}

// ---------------------------------------------------------------- session

TEST_F(AppFilesTest, SessionRoundTripsByteForByte) {
    // The session is stored byte for byte, with no JSON check: empty text, an embedded NUL, CRLF
    // line ends, surrounding blanks, a byte-order mark and 200000 bytes all come back unchanged.
    const std::vector<string> texts = {
        "",
        R"({"token":"abc","user":{"name":"\u0645\u062d\u0645\u062f"},"tenantId":"t1"})",
        "{\"name\":\"\u0645\u062d\u0645\u062f\"}",
        "x\n",
        "a\r\nb\r\n",
        " \t leading and trailing \t ",
        string("a\0b", 3),
        "\xef\xbb\xbf{}", // a byte-order mark stays
        "not json at all",
        string(200000, 'z'),
    };
    for (const string& text : texts) {
        const auto result = quellor::write_session_file(data_, text);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(read_raw(data_ / kSession), text) << text.size();
        EXPECT_EQ(quellor::read_session_file(data_), text) << text.size();
    }
    // Only the session file remains, since the settings file was never written.
    EXPECT_EQ(entries(data_), (std::set<string>{kSession}));
}

// An empty session is a real zero-byte file and reads as "", which differs from no file (nullopt).
TEST_F(AppFilesTest, EmptySessionThenClear) {
    ASSERT_TRUE(quellor::write_session_file(data_, "").ok());
    ASSERT_TRUE(fs::is_regular_file(data_ / kSession));
    EXPECT_EQ(fs::file_size(data_ / kSession), 0u);
    EXPECT_EQ(quellor::read_session_file(data_), optional<string>(""));
    quellor::clear_session_file(data_);
    EXPECT_FALSE(fs::exists(data_ / kSession));
    EXPECT_EQ(quellor::read_session_file(data_), nullopt);
    // Clearing a file that is already gone is not an error and creates nothing.
    quellor::clear_session_file(data_); // nothing to clear
    EXPECT_TRUE(entries(data_).empty());
}

TEST_F(AppFilesTest, ClearLeavesOtherThingsAlone) {
    // Clearing without a data directory does not create one.
    quellor::clear_session_file(data_); // no directory: nothing happens
    EXPECT_FALSE(fs::exists(data_));

    ASSERT_TRUE(quellor::write_settings_file(data_, "https://a").ok());
    quellor::clear_session_file(data_);
    EXPECT_EQ(entries(data_), (std::set<string>{kSettings}));

    fs::create_directories(data_ / kSession / "inner");
    // Clearing removes only a file; a directory under the session name is kept, and reads as no
    // session.
    quellor::clear_session_file(data_); // a directory in its place stays
    EXPECT_TRUE(fs::is_directory(data_ / kSession / "inner"));
    EXPECT_EQ(quellor::read_session_file(data_), nullopt);
}

// Reading needs a directory, a file and valid UTF-8: code points up to U+10FFFF pass, while
// truncated, overlong, surrogate, out-of-range or stray continuation bytes all read as no session.
TEST_F(AppFilesTest, ReadSessionRules) {
    EXPECT_EQ(quellor::read_session_file(data_), nullopt); // no directory
    fs::create_directories(data_);
    EXPECT_EQ(quellor::read_session_file(data_), nullopt); // no file
    const std::vector<std::pair<string, optional<string>>> cases = {
        {"{\"a\":1}", "{\"a\":1}"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}, // U+10FFFF
        {"\xff", nullopt},
        {"abc\xe2\x82", nullopt},          // cut short
        {"\xc0\xaf", nullopt},             // overlong
        {"\xe0\x80\xaf", nullopt},         // overlong
        {"\xed\xa0\x80", nullopt},         // surrogate
        {"\xf4\x90\x80\x80", nullopt},     // above U+10FFFF
        {"\x80", nullopt},                 // lone continuation byte
    };
    for (const auto& [content, expected] : cases) {
        write_raw(data_ / kSession, content);
        EXPECT_EQ(quellor::read_session_file(data_), expected);
    }
    fs::remove(data_ / kSession);
    fs::create_directories(data_ / kSession);
    EXPECT_EQ(quellor::read_session_file(data_), nullopt);
}

// ---------------------------------------------------------------- special files and limits

// Reading must neither block on a pipe nor run on forever on a device: each of
// these reads as no file at once, in place of either file.
TEST_F(AppFilesTest, OnlyRegularFilesWithinTheLimitAreRead) {
    fs::create_directories(data_);
    // Exactly kMaxStoredFileBytes bytes: the limit itself is readable, and one byte more is not.
    const string limit_text(quellor::kMaxStoredFileBytes, 'x');
    struct Case {
        string what;
        std::function<void(const fs::path&)> make;
        bool readable;
    };
    // Only a regular file that is not a link and is within the limit is read. A pipe, a device, a
    // link to a pipe and even a link to a readable file all read as none, without blocking.
    const std::vector<Case> cases = {
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
        {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, false},
        {"a link to a named pipe",
         [this](const fs::path& p) {
             ASSERT_EQ(::mkfifo((data_ / "fifo").c_str(), 0600), 0);
             fs::create_symlink(data_ / "fifo", p);
         },
         false},
        {"a file one byte over the limit", [&](const fs::path& p) { write_raw(p, limit_text + "x"); }, false},
        {"a file at the limit", [&](const fs::path& p) { write_raw(p, limit_text); }, true},
        // A link is no file of ours, whatever it points to.
        {"a link to a regular file",
         [this](const fs::path& p) {
             write_raw(data_ / "elsewhere", "{}");
             fs::create_symlink(data_ / "elsewhere", p);
         },
         false},
        {"a regular file", [](const fs::path& p) { write_raw(p, "{}"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path session = data_ / kSession;
        c.make(session);
        const auto read = quellor::read_session_file(data_);
        EXPECT_EQ(read.has_value(), c.readable);
        // The settings reader takes the same path.
        fs::rename(session, data_ / kSettings);
        EXPECT_EQ(quellor::read_settings_file(data_), nullopt);
        fs::remove(data_ / kSettings);
        std::error_code ignored;
        // The error_code overloads let cases that made no such helper file clean up without
        // throwing.
        fs::remove(data_ / "fifo", ignored);
        fs::remove(data_ / "elsewhere", ignored);
    }
}

// A link in place of either file reads as no file: a link to another readable file
// (such as /etc/passwd) is never handed to the page as a session or an address.
// Clearing removes the link itself and leaves its target alone.
TEST_F(AppFilesTest, LinksInPlaceOfTheFilesReadAsNone) {
    fs::create_directories(data_);
    write_raw(root_ / "other-settings.json", "{\"web_app_url\":\"https://elsewhere.example\"}");
    write_raw(root_ / "other-session.json", "{\"token\":\"someone else's\"}");
    struct Case {
        string what;
        fs::path target;
    };
    // The relative link resolves from the data directory two levels up to the root, where the
    // other session file lies.
    const Case cases[] = {
        {"a link to a well-formed file", ""},
        {"a link to /etc/passwd", "/etc/passwd"},
        {"a dangling link", root_ / "missing"},
        {"a relative link", "../../other-session.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty target means each name links to its own well-formed file outside the data
        // directory.
        const fs::path session_target = c.target.empty() ? root_ / "other-session.json" : c.target;
        const fs::path settings_target = c.target.empty() ? root_ / "other-settings.json" : c.target;
        fs::create_symlink(session_target, data_ / kSession);
        fs::create_symlink(settings_target, data_ / kSettings);
        EXPECT_EQ(quellor::read_session_file(data_), nullopt);
        EXPECT_EQ(quellor::read_settings_file(data_), nullopt);
        // Clearing removes the session link but not its target, and leaves the settings link in
        // place.
        quellor::clear_session_file(data_);
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(data_ / kSession)));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data_ / kSettings)));
        fs::remove(data_ / kSettings);
    }
    EXPECT_EQ(read_raw(root_ / "other-session.json"), optional<string>("{\"token\":\"someone else's\"}"));
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

TEST_F(AppFilesTest, SessionLongerThanTheLimitIsNotWritten) {
    ASSERT_TRUE(quellor::write_session_file(data_, "kept").ok());
    // An oversized session is refused with the EFBIG text before the old file is touched or a
    // temporary file is left.
    const auto refused = quellor::write_session_file(data_, string(quellor::kMaxStoredFileBytes + 1, 'x'));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, fw::os_error_text(EFBIG));
    EXPECT_EQ(read_raw(data_ / kSession), optional<string>("kept"));
    EXPECT_EQ(entries(data_), (std::set<string>{kSession}));
    const string at_limit(quellor::kMaxStoredFileBytes, 'y');
    // Exactly kMaxStoredFileBytes bytes is accepted and reads back whole.
    ASSERT_TRUE(quellor::write_session_file(data_, at_limit).ok());
    EXPECT_EQ(quellor::read_session_file(data_), optional<string>(at_limit));
}

// ---------------------------------------------------------------- temporary files

TEST(TemporaryFileName, OurOwnNamingOnly) {
    // A temporary name is a leading dot, a stored file's name, a dot, then exactly six letters or
    // digits, as mkstemp produces.
    const std::pair<string, bool> cases[] = {
        {".quellor-session.json.a1B2c3", true},
        {".quellor-desktop.json.XXXXXX", true},
        {".quellor-session.json.000000", true},
        {"quellor-session.json", false},
        {"quellor-session.json.a1B2c3", false},   // no leading dot
        {".quellor-session.json.a1B2c", false},   // five characters
        {".quellor-session.json.a1B2c3d", false}, // seven
        {".quellor-session.json.a1B-c3", false},  // not from mkstemp's alphabet
        {".quellor-session.json-a1B2c3", false},
        {".other.json.a1B2c3", false},
        {".quellor-session.jsonXa1B2c3", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(quellor::is_temporary_file_name(name), expected) << name;
}

// Only regular files with a temporary name are removed. A name with the wrong suffix, a directory,
// a link and any other entry stay, and the link's target is untouched.
TEST_F(AppFilesTest, StaleTemporaryFilesAreRemovedAndNothingElse) {
    fs::create_directories(data_);
    write_raw(data_ / ".quellor-session.json.Ab12Cd", "{\"token\":\"left over\"}");
    write_raw(data_ / ".quellor-desktop.json.zz99ZZ", "{}");
    write_raw(data_ / kSettings, R"({"web_app_url":"https://a"})");
    write_raw(data_ / "notes.txt", "mine");
    write_raw(data_ / ".quellor-session.json.short", "x");
    fs::create_directories(data_ / ".quellor-session.json.Dir123"); // not a file: stays
    write_raw(root_ / "outside", "target");
    fs::create_symlink(root_ / "outside", data_ / ".quellor-desktop.json.Lnk123"); // a link is not ours either
    fs::create_directories(data_ / "webview");

    quellor::remove_stale_temporary_files(data_);
    EXPECT_EQ(entries(data_), (std::set<string>{kSettings, "notes.txt", ".quellor-session.json.short",
                                                ".quellor-session.json.Dir123", ".quellor-desktop.json.Lnk123",
                                                "webview"}));
    EXPECT_EQ(read_raw(root_ / "outside"), optional<string>("target"));

    // A missing directory is neither an error nor created.
    quellor::remove_stale_temporary_files(root_ / "missing"); // no directory: nothing happens
}

// Clearing the session also removes a temporary file left from an earlier write, so the directory
// ends empty.
TEST_F(AppFilesTest, ClearingTheSessionRemovesLeftTemporaryFiles) {
    ASSERT_TRUE(quellor::write_session_file(data_, "{\"token\":\"t\"}").ok());
    write_raw(data_ / ".quellor-session.json.Qw12Er", "{\"token\":\"t\"}");
    quellor::clear_session_file(data_);
    EXPECT_TRUE(entries(data_).empty());
}

} // namespace
