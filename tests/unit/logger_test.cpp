// The standard-error logger and the logging facade.

#include "lib.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using fw::log::Level;
using fw::log::LevelFilter;

// Runs `body` with standard error sent to a file and returns what was written.
template <class F>
std::string capture_stderr(F body) {
    // mkstemp overwrites the six trailing X characters in place and opens the new file, so the
    // template must be a writable array rather than a string literal.
    char path[] = "/tmp/quellor-stderr-XXXXXX";
    const int fd = mkstemp(path);
    // Flushing before the redirection keeps earlier buffered error output out of the capture file.
    // The flush after `body` makes sure everything it wrote reaches the file before descriptor 2
    // is put back.
    std::fflush(stderr);
    // `saved` holds a duplicate of the real standard-error descriptor so it can be restored after
    // `body` runs.
    const int saved = dup(2);
    dup2(fd, 2);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    // The file is read back by name once both descriptors are closed, then unlinked, so each
    // capture leaves no file behind.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    return text.str();
}

fw::log::Record record(Level level, std::string_view target, std::string_view message) {
    // Only level, target and message vary between cases. The remaining fields stay fixed because
    // the expected output contains only those three.
    return fw::log::Record{{level, target}, message, target, "src/lib", 1};
}

TEST(StderrLogger, WritesOneLinePerRecordInTheFixedFormat) {
    const quellor::StderrLogger logger(LevelFilter::Info);
    struct Case {
        Level level;
        std::string_view target, message, expected;
    };
    // The format is "[LEVEL] target message" plus a newline. The message is copied byte for byte,
    // with embedded line breaks, carriage returns, non-Latin text and a NUL left as they are. The
    // NUL cases need explicit lengths of 10 and 20, since a literal would stop at the NUL. Debug
    // and Trace are below the Info filter, so they print nothing.
    const Case cases[] = {
        {Level::Info, "quellor_desktop_lib", "launching native Quellor desktop workstation",
         "[INFO] quellor_desktop_lib launching native Quellor desktop workstation\n"},
        {Level::Error, "quellor_desktop_lib::commands", "boom", "[ERROR] quellor_desktop_lib::commands boom\n"},
        {Level::Warn, "fw::window", "", "[WARN] fw::window \n"},
        {Level::Info, "t", "two\nlines\r\n", "[INFO] t two\nlines\r\n\n"},
        {Level::Info, "t", "نص عربي", "[INFO] t نص عربي\n"},
        {Level::Info, "t", std::string_view("nul\0inside", 10), std::string_view("[INFO] t nul\0inside\n", 20)},
        {Level::Debug, "t", "never", ""},
        {Level::Trace, "t", "never", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message));
        EXPECT_EQ(capture_stderr([&] {
                      logger.log(record(c.level, c.target, c.message));
                      // The flush runs inside the capture so that the line is in the file before
                      // standard error is restored.
                      logger.flush();
                  }),
                  c.expected);
    }
}

TEST(StderrLogger, EnabledFollowsTheMaximumLevel) {
    const quellor::StderrLogger info(LevelFilter::Info);
    const quellor::StderrLogger off(LevelFilter::Off);
    for (Level level : {Level::Error, Level::Warn, Level::Info}) EXPECT_TRUE(info.enabled({level, "x"}));
    for (Level level : {Level::Debug, Level::Trace}) EXPECT_FALSE(info.enabled({level, "x"}));
    // A logger built with Off enables no level, not even Error.
    for (Level level : {Level::Error, Level::Trace}) EXPECT_FALSE(off.enabled({level, "x"}));
    // Calling log directly on a disabled logger still writes nothing, so log checks the level
    // itself instead of relying on callers.
    EXPECT_EQ(capture_stderr([&] {
                  off.log(record(Level::Error, "x", "y"));
                  off.flush();
              }),
              "");
}

TEST(LogFacade, TheFirstInstalledLoggerStays) {
    struct Counting final : fw::log::Logger {
        int* seen;
        explicit Counting(int* s) : seen(s) {}
        bool enabled(const fw::log::Metadata&) const override { return true; }
        void log(const fw::log::Record&) const override { ++*seen; }
        void flush() const override {}
    };
    // These counters are static because the installed logger stays global after the test ends and
    // keeps pointing at them.
    static int first = 0, second = 0;
    ASSERT_TRUE(fw::log::set_logger(std::make_unique<Counting>(&first)));
    fw::log::set_max_level(LevelFilter::Info);
    // Once a logger is installed, set_logger refuses a second one and returns false, so `second`
    // is never counted.
    EXPECT_FALSE(fw::log::set_logger(std::make_unique<Counting>(&second)));

    FW_LOG(Level::Info, "t", "kept");
    // This Debug record is dropped by the Info maximum, so `first` ends at 1 rather than 2.
    FW_LOG(Level::Debug, "t", "dropped by the maximum level");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    // A message that is never logged is never built.
    bool built = false;
    // The comma expression sets `built` only if the message argument is evaluated. Trace is above
    // the Info maximum, so the macro must skip evaluating it.
    FW_LOG(Level::Trace, "t", (built = true, std::string("x")));
    EXPECT_FALSE(built);
}

} // namespace
