#include "log_record.hpp"

#include "fw/utf8.hpp"

#include "json_reader.hpp"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace quellor {
namespace {

using nlohmann::json;

constexpr std::string_view kRedacted = "[redacted]";
constexpr std::string_view kMaxDepth = "[max depth]";
constexpr std::string_view kStringExpected = "a string";
constexpr std::string_view kRecordExpected = "struct LogRecordIn";
constexpr std::string_view kRecordLengthExpected = "struct LogRecordIn with 5 elements";
constexpr std::string_view kFewerElementsExpected = "fewer elements in array";
constexpr std::size_t kRecordArrayLength = 5;

// Credential words and personal-data words redact a key alike; query parameters
// in texts are redacted for the credential words only.
constexpr std::array<std::string_view, 14> kCredentialKeyWords = {
    "token",  "secret", "password", "passwd",     "credential",   "apikey",  "authorization",
    "cookie", "signature", "jwt",   "bearer",     "privatekey",   "clientsecret", "refresh",
};
constexpr std::array<std::string_view, 13> kPersonalKeyWords = {
    "email", "mobile", "phone", "nationalid", "taxid", "taxnumber", "iban",
    "bic",   "cardnumber", "cvv", "ssn",      "passportid", "address",
};

constexpr std::array<std::string_view, 3> kCredentialMarkers = {"authorization:", "x-api-key:", "bearer "};

// Unicode full lower-case mapping (root locale), so that e.g. the Kelvin sign
// becomes a plain 'k'.
std::string full_lower(std::string_view text) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString lowered(unicode);
    lowered.toLower(icu::Locale::getRoot());
    std::string out;
    lowered.toUTF8String(out);
    return out;
}

template <std::size_t N>
bool contains_any(const std::string& normalised, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return normalised.find(word) != std::string::npos; });
}

bool is_sensitive_key(std::string_view key) {
    const std::string normalised = normalize_key(key);
    return contains_any(normalised, kCredentialKeyWords) || contains_any(normalised, kPersonalKeyWords);
}

bool is_credential_name(std::string_view name) { return contains_any(normalize_key(name), kCredentialKeyWords); }

// Where a URL part or a parameter value ends inside free text.
bool ends_url_part(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// Replaces the password of every "scheme://user:password@host" in the text.
std::string redact_user_info_passwords(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
        const std::size_t start = mark + 3;
        std::size_t end = start;
        while (end < text.size() && !ends_url_part(text[end]) && text[end] != '/' && text[end] != '?' &&
               text[end] != '#' && text[end] != '\\') {
            ++end;
        }
        const std::string_view authority = text.substr(start, end - start);
        const std::size_t at = authority.rfind('@');
        if (at == std::string_view::npos) continue;
        const std::size_t colon = authority.substr(0, at).find(':');
        if (colon == std::string_view::npos || colon + 1 == at) continue;
        const std::size_t password = start + colon + 1;
        out.append(text.substr(copied, password - copied));
        out.append(kRedacted);
        copied = start + at;
    }
    out.append(text.substr(copied));
    return out;
}

// Replaces the value of every query or fragment parameter named like a credential
// ("?access_token=...", "&password=...", "#token=...").
std::string redact_credential_parameters(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '?' && text[i] != '&' && text[i] != '#') continue;
        std::size_t name_end = i + 1;
        while (name_end < text.size() && !ends_url_part(text[name_end]) && text[name_end] != '=' &&
               text[name_end] != '?' && text[name_end] != '&' && text[name_end] != '#') {
            ++name_end;
        }
        if (name_end == i + 1 || name_end >= text.size() || text[name_end] != '=') continue;
        if (!is_credential_name(text.substr(i + 1, name_end - i - 1))) continue;
        const std::size_t value = name_end + 1;
        std::size_t value_end = value;
        while (value_end < text.size() && !ends_url_part(text[value_end]) && text[value_end] != '&' &&
               text[value_end] != '#') {
            ++value_end;
        }
        if (value_end == value) continue;
        out.append(text.substr(copied, value - copied));
        out.append(kRedacted);
        copied = value_end;
        i = value_end - 1;
    }
    out.append(text.substr(copied));
    return out;
}

// The string cut to kMaxLoggedChars scalar values plus the truncation mark, or
// nothing when it is short enough.
std::optional<std::string> truncated(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    std::size_t kept = 0;
    while (offset < length && kept < kMaxLoggedChars) {
        U8_FWD_1(bytes, offset, length);
        ++kept;
    }
    if (offset >= length) {
        return std::nullopt;
    }
    const auto cut = static_cast<std::size_t>(offset);
    std::size_t removed = 0;
    while (offset < length) {
        U8_FWD_1(bytes, offset, length);
        ++removed;
    }
    return text.substr(0, cut) + "\u2026[truncated " + std::to_string(removed) + " chars]";
}

json redact_string(const std::string& text) {
    if (carries_credential(text)) {
        return json(kRedacted);
    }
    std::string kept = redact_url_secrets(text);
    if (auto cut = truncated(kept)) {
        return json(std::move(*cut));
    }
    return json(std::move(kept));
}

// A message or request id as it goes into the line: redacted, and escaped so that
// the page cannot end the line or steer the terminal.
std::string loggable_text(const std::string& text) {
    if (carries_credential(text)) return std::string(kRedacted);
    return escape_control_characters(redact_url_secrets(text));
}

fw::Error reader_error(std::string text) { return fw::Error{std::move(text)}; }

// One string field of the record; nothing when it reads.
std::optional<fw::Error> read_string(const json& value, std::string& out) {
    if (!value.is_string()) {
        return reader_error(invalid_type_text(value, kStringExpected));
    }
    out = value.get<std::string>();
    return std::nullopt;
}

std::optional<fw::Error> read_optional_string(const json& value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::string text;
    if (auto error = read_string(value, text)) {
        return error;
    }
    out = std::move(text);
    return std::nullopt;
}

fw::Result<LogRecordIn> read_from_object(const json& object) {
    LogRecordIn record;
    bool has_level = false;
    bool has_message = false;
    bool has_fields = false;
    bool has_sink = false;
    // Members are read in the object's key order; the first unreadable one is
    // reported before any missing one.
    for (const auto& [key, value] : object.items()) {
        std::optional<fw::Error> error;
        if (key == "level") {
            error = read_string(value, record.level);
            has_level = true;
        } else if (key == "message") {
            error = read_string(value, record.message);
            has_message = true;
        } else if (key == "fields") {
            record.fields = value;
            has_fields = true;
        } else if (key == "requestId") {
            error = read_optional_string(value, record.request_id);
        } else if (key == "sink") {
            error = read_string(value, record.sink);
            has_sink = true;
        }
        if (error) {
            return *error;
        }
    }
    if (!has_level) return reader_error(missing_field_text("level"));
    if (!has_message) return reader_error(missing_field_text("message"));
    if (!has_fields) return reader_error(missing_field_text("fields"));
    if (!has_sink) return reader_error(missing_field_text("sink"));
    return record;
}

fw::Result<LogRecordIn> read_from_array(const json& array) {
    LogRecordIn record;
    const std::size_t length = array.size();
    // Elements are read in order; a short array is noticed at its first
    // missing element, after the elements before it have been read.
    for (std::size_t index = 0; index < kRecordArrayLength; ++index) {
        if (index >= length) {
            return reader_error(invalid_length_text(index, kRecordLengthExpected));
        }
        const json& element = array[index];
        std::optional<fw::Error> error;
        switch (index) {
        case 0: error = read_string(element, record.level); break;
        case 1: error = read_string(element, record.message); break;
        case 2: record.fields = element; break;
        case 3: error = read_optional_string(element, record.request_id); break;
        default: error = read_string(element, record.sink); break;
        }
        if (error) {
            return *error;
        }
    }
    if (length > kRecordArrayLength) {
        return reader_error(invalid_length_text(length, kFewerElementsExpected));
    }
    return record;
}

std::string dump_compact(const json& value) {
    // Replacing ill-formed UTF-8 keeps the writer from throwing; values read
    // from the page are well formed anyway.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

fw::Result<LogRecordIn> read_log_record(const json& record) {
    if (record.is_object()) {
        return read_from_object(record);
    }
    if (record.is_array()) {
        return read_from_array(record);
    }
    return reader_error(invalid_type_text(record, kRecordExpected));
}

fw::log::Level map_log_level(std::string_view level) {
    if (level == "error") return fw::log::Level::Error;
    if (level == "warn") return fw::log::Level::Warn;
    if (level == "debug") return fw::log::Level::Debug;
    return fw::log::Level::Info;
}

std::string normalize_key(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (const char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (c >= 'a' && c <= 'z') {
            out.push_back(c);
        }
    }
    return out;
}

bool carries_credential(std::string_view text) {
    const std::string lowered = full_lower(text);
    for (const std::string_view marker : kCredentialMarkers) {
        if (lowered.find(marker) != std::string::npos) {
            return true;
        }
    }
    return lowered.find("eyj") != std::string::npos && std::count(lowered.begin(), lowered.end(), '.') >= 2;
}

json redact_value(const json& value, std::size_t depth) {
    if (depth > kMaxRedactionDepth) {
        return json(kMaxDepth);
    }
    if (value.is_string()) {
        return redact_string(value.get_ref<const std::string&>());
    }
    if (value.is_array()) {
        json out = json::array();
        for (const json& element : value) {
            out.push_back(redact_value(element, depth + 1));
        }
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (const auto& [key, member] : value.items()) {
            out[key] = is_sensitive_key(key) ? json(kRedacted) : redact_value(member, depth + 1);
        }
        return out;
    }
    return value; // null, booleans and numbers
}

std::string escape_control_characters(std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned code = 0x100; // none
        if (byte < 0x20 || byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(text[++i]); // U+0080 to U+009F, the C1 controls
        }
        if (code == 0x100) {
            out.push_back(text[i]);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else {
            out += "\\u00";
            out.push_back(kHex[code >> 4]);
            out.push_back(kHex[code & 0xF]);
        }
    }
    return out;
}

std::string redact_url_secrets(std::string_view text) {
    return redact_credential_parameters(redact_user_info_passwords(text));
}

std::string compose_log_text(const LogRecordIn& record, const json& redacted_fields) {
    std::string text = loggable_text(record.message);
    if (record.request_id) {
        text += " request_id=";
        text += loggable_text(*record.request_id);
    }
    text.push_back(' ');
    // The writer escapes C0 controls in strings but not DEL or the C1 controls.
    text += escape_control_characters(dump_compact(redacted_fields));
    return text;
}

std::string cut_log_text(std::string text) {
    if (text.size() <= kMaxLogTextBytes) return text;
    const std::size_t kept = fw::utf8_prefix(text, kMaxLogTextBytes).size();
    const std::size_t removed = text.size() - kept;
    text.resize(kept);
    text += "\u2026[cut: " + std::to_string(removed) + " more bytes]";
    return text;
}

LogLine prepare_log_line(const LogRecordIn& record) {
    const json redacted_fields = redact_value(record.fields, 0);
    return LogLine{map_log_level(record.level), cut_log_text(compose_log_text(record, redacted_fields))};
}

void log_write(const LogRecordIn& record) {
    // Redaction and composition run whether or not the line is printed.
    const LogLine line = prepare_log_line(record);
    // As FW_LOG does, but with the records' fixed source position.
    if (fw::log::enabled(line.level)) {
        fw::log::dispatch(fw::log::Record{{line.level, kCommandsLogTarget},
                                          line.text,
                                          kCommandsLogTarget,
                                          kCommandsLogFile,
                                          kCommandsLogLine});
    }
}

} // namespace quellor
