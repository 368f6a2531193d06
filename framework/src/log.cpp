/*
 * Global logging facade: at most one logger is installed for the life of the process. A maximum
 * level can be read without locking. dispatch, flush and count_dropped forward to the logger when
 * one is installed and do nothing otherwise.
 */
#include "fw/log.hpp"

#include <atomic>

namespace fw::log {
namespace {
// Set once and never freed: records may arrive from any thread until the end.
std::atomic<Logger*> installed{nullptr};
// Off until set_max_level is called.
std::atomic<int> max_filter{static_cast<int>(LevelFilter::Off)};
} // namespace

std::string_view level_name(Level level) noexcept {
    switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    }
    return "INFO";
}

// Only the first caller installs; a later logger stays in its unique_ptr and is destroyed on
// return.
bool set_logger(std::unique_ptr<Logger> logger) noexcept {
    Logger* expected = nullptr;
    if (!installed.compare_exchange_strong(expected, logger.get())) {
        return false;
    }
    logger.release(); // owned by the facade for the life of the process
    return true;
}

void set_max_level(LevelFilter filter) noexcept { max_filter.store(static_cast<int>(filter)); }

// Relaxed: no other data is read on the strength of this value.
LevelFilter max_level() noexcept { return static_cast<LevelFilter>(max_filter.load(std::memory_order_relaxed)); }

void dispatch(const Record& record) noexcept {
    // Acquire pairs with the installing exchange, so the logger is seen fully built; records
    // arriving before installation are dropped.
    if (Logger* logger = installed.load(std::memory_order_acquire)) {
        if (logger->enabled(record.metadata)) {
            logger->log(record);
        }
    }
}

void flush() noexcept {
    if (Logger* logger = installed.load(std::memory_order_acquire)) logger->flush();
}

void count_dropped(std::size_t count) noexcept {
    if (Logger* logger = installed.load(std::memory_order_acquire)) logger->count_dropped(count);
}

} // namespace fw::log
