#pragma once
// The process-wide logging facade: one installed logger receives every record of
// the process, the framework's own included.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace fw::log {

// Numbered from most to least severe; a filter adds Off as 0.
enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
enum class LevelFilter : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level) noexcept;

constexpr bool passes(Level level, LevelFilter filter) noexcept {
    return static_cast<int>(level) <= static_cast<int>(filter);
}

struct Metadata {
    Level level;
    std::string_view target;
};

struct Record {
    Metadata metadata;
    std::string_view message;
    std::string_view module_path;
    std::string_view file;
    unsigned line = 0;
};

class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(const Metadata& metadata) const = 0;
    virtual void log(const Record& record) const = 0;
    virtual void flush() const = 0;
    // Records that were lost before they reached the logger (a queue in front of it was
    // full); a logger that reports losses counts them in.
    virtual void count_dropped(std::size_t /*count*/) const {}
};

// Installs the process-wide logger. Fails (returning false and dropping the
// argument) when one is installed already. The logger lives until the process ends.
bool set_logger(std::unique_ptr<Logger> logger) noexcept;
void set_max_level(LevelFilter filter) noexcept;
LevelFilter max_level() noexcept;

inline bool enabled(Level level) noexcept { return passes(level, max_level()); }

// Hands a record to the installed logger, if any.
void dispatch(const Record& record) noexcept;

// Asks the installed logger to write out what it holds (before the process ends).
void flush() noexcept;

// Tells the installed logger that `count` records were dropped on their way to it.
void count_dropped(std::size_t count) noexcept;

} // namespace fw::log

// Builds the message only when the level passes the process-wide maximum.
#define FW_LOG(level, target, message_expr)                                                   \
    do {                                                                                     \
        if (::fw::log::enabled(level)) {                                                     \
            const std::string fw_log_message_ = (message_expr);                              \
            ::fw::log::dispatch(::fw::log::Record{{(level), (target)}, fw_log_message_,      \
                                                  (target), __FILE__,                        \
                                                  static_cast<unsigned>(__LINE__)});        \
        }                                                                                    \
    } while (false)
