#pragma once
// The page's log records: reading a record from the `log_write` arguments,
// redacting its structured fields, composing the log line and handing it to
// the process-wide logger.

#include "fw/log.hpp"
#include "fw/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quellor {

// Target and module path of every record that the page logs through the shell.
inline constexpr std::string_view kCommandsLogTarget = "quellor_desktop_lib::commands";
// Source position that those records carry.
inline constexpr std::string_view kCommandsLogFile = "src/commands";
inline constexpr unsigned kCommandsLogLine = 68;

// Values nested deeper than this (counted from the record's fields, depth 0)
// are replaced by "[max depth]".
inline constexpr std::size_t kMaxRedactionDepth = 5;
// Longer strings are cut to this many Unicode scalar values.
inline constexpr std::size_t kMaxLoggedChars = 400;

// A composed line longer than this many bytes is cut (on a character boundary) and
// marked, so that one record cannot fill the log.
inline constexpr std::size_t kMaxLogTextBytes = 16 * 1024;

struct LogRecordIn {
    std::string level;
    std::string message;
    nlohmann::json fields;
    std::optional<std::string> request_id;
    std::string sink; // read, never used
};

// Reads a record from a JSON object (keys `level`, `message`, `fields`,
// `requestId`, `sink`; other keys ignored; `requestId` optional and null
// meaning absent) or from an array of exactly those five values in that
// order. The error text is the reader's reason, e.g. "missing field `level`".
fw::Result<LogRecordIn> read_log_record(const nlohmann::json& record);

// "error", "warn" and "debug" (exactly) map to their levels; any other text
// is Info.
fw::log::Level map_log_level(std::string_view level);

// The key's ASCII letters in lower case; everything else is dropped.
std::string normalize_key(std::string_view key);

// True when the text, in its full Unicode lower-case form, contains
// "authorization:", "x-api-key:" or "bearer ", or contains "eyj" together with
// at least two '.' characters (a JSON web token).
bool carries_credential(std::string_view text);

// A redacted copy of `value` found at `depth`: sensitive keys and credential
// strings become "[redacted]", URL secrets in strings are redacted, long strings are cut, anything below the depth
// limit becomes "[max depth]".
nlohmann::json redact_value(const nlohmann::json& value, std::size_t depth);

// The text with every control character (U+0000 to U+001F, U+007F, U+0080 to
// U+009F) written as an escape: "\n", "\r", "\t", else "\u" and four lower-case
// hexadecimal digits. Nothing else changes.
std::string escape_control_characters(std::string_view text);

// The text with the password of a URL's user info ("https://user:[redacted]@host")
// and the value of every query or fragment parameter whose name carries a
// credential key word ("?access_token=[redacted]&page=2") replaced.
std::string redact_url_secrets(std::string_view text);

// "<message>[ request_id=<id>] <fields as compact JSON>". A message or request
// id that carries a credential is written as "[redacted]"; otherwise its URL
// secrets are redacted and its control characters escaped, so that a record is
// always one line.
std::string compose_log_text(const LogRecordIn& record, const nlohmann::json& redacted_fields);

// The text itself when it fits kMaxLogTextBytes; otherwise its first bytes up to that
// bound followed by "…[cut: N more bytes]".
std::string cut_log_text(std::string text);

struct LogLine {
    fw::log::Level level;
    std::string text;
};

// The level and text that `log_write` logs for a record.
LogLine prepare_log_line(const LogRecordIn& record);

// Redacts and composes the record's line and logs it under
// kCommandsLogTarget when its level passes the process-wide maximum.
void log_write(const LogRecordIn& record);

} // namespace quellor
