// The page's log records: reading, redaction, the composed line and the
// hand-over to the process-wide logger.

#include "json_reader.hpp"
#include "log_record.hpp"

#include "fw/log.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using quellor::LogRecordIn;
using Level = fw::log::Level;

const std::string kTrunc = "\u2026[truncated ";

std::string repeat(const std::string& unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// `leaf` wrapped in `depth` objects {"a": ...}, so that it sits at `depth`.
json nest(std::size_t depth, json leaf) {
    for (std::size_t i = 0; i < depth; ++i) leaf = json{{"a", std::move(leaf)}};
    return leaf;
}

LogRecordIn read_ok(const std::string& text) {
    const auto result = quellor::read_log_record(json::parse(text));
    EXPECT_TRUE(result.ok()) << text << " -> " << (result.ok() ? "" : result.error().message);
    return result.ok() ? result.value() : LogRecordIn{};
}

// ---------------------------------------------------------------- keys

TEST(NormalizeKey, KeepsAsciiLettersInLowerCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"access_token", "accesstoken"},
        {"X-Api-Key", "xapikey"},
        {"e-mail", "email"},
        {"user_id", "userid"},
        {"12345", ""},
        {"\u0627\u0644\u0628\u0631\u064a\u062f", ""}, // Arabic letters
        {"", ""},
        {"a1 b2.c3-D4_E", "abcde"},
        {"caf\u00e9", "caf"},
        {"\u212Aey", "ey"}, // Kelvin sign is not an ASCII letter
        {"ZzAa", "zzaa"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(quellor::normalize_key(key), expected) << key;
    }
}

TEST(RedactValue, KeysAreRedactedBySubstringOfTheNormalisedKey) {
    const std::vector<std::string> sensitive = {
        "access_token", "X-Api-Key", "refreshRate", "emailVerified", "ipAddress", "className",
        "cubicMeters",  "billingAddress", "password", "PASSWD", "client_secret", "private-key",
        "Cookie",       "SIGNATURE", "jwt", "bearerThing", "credentials", "authorization",
        "e-mail",       "mobileNumber", "phone", "national_id", "tax_id", "taxNumber",
        "IBAN",         "cardNumber", "cvv", "passport_id", "address", "to ken", "api.key",
        "secretSauce",  "my-SSN",
    };
    for (const auto& key : sensitive) {
        const json out = quellor::redact_value(json{{key, "v"}}, 0);
        EXPECT_EQ(out, (json{{key, "[redacted]"}})) << key;
        const json boolean = quellor::redact_value(json{{key, true}}, 0);
        EXPECT_EQ(boolean, (json{{key, "[redacted]"}})) << key;
    }
    const std::vector<std::string> plain = {
        "user_id", "12345", "\u0627\u0633\u0645", "", "count", "tok", "name", "id", "emai", "t0ken",
        "\u0442\u043e\u043a\u0435\u043d", "phon", "addr",
    };
    for (const auto& key : plain) {
        const json out = quellor::redact_value(json{{key, "v"}}, 0);
        EXPECT_EQ(out, (json{{key, "v"}})) << key;
    }
}

TEST(RedactValue, SensitiveMemberIsNotExamined) {
    const json in = {{"token", {{"deep", {1, 2, 3}}}}, {"address", json::array({"a", "b"})}, {"jwt", nullptr}};
    EXPECT_EQ(quellor::redact_value(in, 0), (json{{"token", "[redacted]"}, {"address", "[redacted]"}, {"jwt", "[redacted]"}}));
}

// ---------------------------------------------------------------- values

TEST(RedactValue, ScalarsPassUnchanged) {
    for (const json& value : {json(nullptr), json(true), json(false), json(0), json(-3), json(1.5),
                              json(18446744073709551615ULL), json(""), json("plain text")}) {
        EXPECT_EQ(quellor::redact_value(value, 0), value) << value.dump();
        EXPECT_EQ(quellor::redact_value(value, 5), value) << value.dump();
    }
}

TEST(RedactValue, CredentialStrings) {
    struct Case {
        std::string text;
        bool redacted;
    };
    const std::vector<Case> cases = {
        {"Bearer abc", true},
        {"token: bearer abc", true},
        {"BEARER ", true},
        {"xx bearer yy", true},
        {"bearer\tabc", false},
        {"bearer", false},
        {"bearers", false},
        {"Authorization: x", true},
        {"AUTHORIZATION:", true},
        {"authorization x", false},
        {"X-API-KEY: 1", true},
        {"x-api-key:1", true},
        {"x-api-key", false},
        {"x-api-\u212Aey: abc", true},   // Kelvin sign lowers to k
        {"x-api-key\u02D0 abc", false},  // a modifier letter is not a colon
        {"\uFF22\uFF25\uFF21\uFF32\uFF25\uFF32 abc", false}, // full-width letters stay full width
        {"eyJhbGciOi.payload.sig", true},
        {"a.b eyj c.", true},           // dots before and after, any order
        {"..EYJ", true},
        {"eyJ.only", false},
        {"eyj", false},
        {"ey.j.", false},
        {"\u0627\u0644\u0645\u0633\u062a\u062e\u062f\u0645 Bearer x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quellor::carries_credential(c.text), c.redacted) << c.text;
        const json out = quellor::redact_value(json(c.text), 0);
        if (c.redacted) {
            EXPECT_EQ(out, json("[redacted]")) << c.text;
        } else {
            EXPECT_EQ(out, json(c.text)) << c.text;
        }
    }
}

TEST(RedactValue, TruncatesByCharacters) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string alef = "\u0627";        // 2 bytes
    const std::string emoji = "\U0001F600";    // 4 bytes
    const std::vector<Case> cases = {
        {repeat("a", 399), repeat("a", 399)},
        {repeat("a", 400), repeat("a", 400)},
        {repeat("a", 401), repeat("a", 400) + kTrunc + "1 chars]"},
        {repeat("a", 1000), repeat("a", 400) + kTrunc + "600 chars]"},
        {repeat(alef, 400), repeat(alef, 400)},                          // 800 bytes
        {repeat(alef, 401), repeat(alef, 400) + kTrunc + "1 chars]"},   // 802 bytes
        {repeat(emoji, 401), repeat(emoji, 400) + kTrunc + "1 chars]"},
        {repeat("a", 399) + alef + alef, repeat("a", 399) + alef + kTrunc + "1 chars]"},
        {"eyJ." + repeat("x", 500), "eyJ." + repeat("x", 396) + kTrunc + "104 chars]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quellor::redact_value(json(c.text), 0), json(c.expected)) << c.text.size();
    }
    // A long credential is redacted, not truncated.
    EXPECT_EQ(quellor::redact_value(json("Bearer " + repeat("a", 600)), 0), json("[redacted]"));
}

TEST(RedactValue, DepthLimit) {
    EXPECT_EQ(quellor::redact_value(json(1), 6), json("[max depth]"));
    EXPECT_EQ(quellor::redact_value(json(nullptr), 6), json("[max depth]"));
    EXPECT_EQ(quellor::redact_value(json::object(), 7), json("[max depth]"));
    EXPECT_EQ(quellor::redact_value(json("Bearer x"), 100), json("[max depth]"));

    // Values at depth 5 are processed, at depth 6 replaced.
    EXPECT_EQ(quellor::redact_value(nest(5, 1), 0), nest(5, 1));
    EXPECT_EQ(quellor::redact_value(nest(5, "Bearer x"), 0), nest(5, "[redacted]"));
    EXPECT_EQ(quellor::redact_value(nest(6, 1), 0), nest(6, "[max depth]"));
    EXPECT_EQ(quellor::redact_value(nest(6, nullptr), 0), nest(6, "[max depth]"));
    EXPECT_EQ(quellor::redact_value(nest(6, {{"x", 1}}), 0), nest(6, "[max depth]"));

    // An array at depth 5: every element is at depth 6.
    EXPECT_EQ(quellor::redact_value(nest(5, json::array({1, nullptr, "s", true, json::array()})), 0),
              nest(5, json::array({"[max depth]", "[max depth]", "[max depth]", "[max depth]", "[max depth]"})));
    EXPECT_EQ(quellor::redact_value(nest(5, json::array()), 0), nest(5, json::array()));

    // An object at depth 5 tests its keys before it descends.
    EXPECT_EQ(quellor::redact_value(nest(5, {{"token", "t"}, {"b", 1}}), 0),
              nest(5, {{"token", "[redacted]"}, {"b", "[max depth]"}}));

    // Arrays count as levels too.
    const json arrays = json::array({json::array({json::array({json::array({json::array({json::array({7})})})})})});
    EXPECT_EQ(quellor::redact_value(arrays, 0),
              json::array({json::array({json::array({json::array({json::array({json::array({"[max depth]"})})})})})}));
    // A starting depth shifts the limit.
    EXPECT_EQ(quellor::redact_value(nest(1, 1), 5), nest(1, "[max depth]"));
}

TEST(RedactValue, KeepsKeysAndOrder) {
    const std::string long_key = repeat("k", 1000);
    const json in = json::parse(R"({"b":1,"a":2,"B":3,"_":4,"\u00e9":5,")" + long_key + R"(":"x"})");
    const json out = quellor::redact_value(in, 0);
    EXPECT_EQ(out.dump(), R"({"B":3,"_":4,"a":2,"b":1,")" + long_key + "\":\"x\",\"\u00e9\":5}");
    const json array = json::array({"z", 1, "Bearer q", nullptr});
    EXPECT_EQ(quellor::redact_value(array, 0), json::array({"z", 1, "[redacted]", nullptr}));
}

TEST(RedactValue, LeavesTheInputUnchanged) {
    const json in = {{"token", "t"}, {"list", {"Bearer x", repeat("a", 500)}}};
    const json copy = in;
    (void)quellor::redact_value(in, 0);
    EXPECT_EQ(in, copy);
}

// ---------------------------------------------------------------- levels and lines

TEST(LogLevel, ExactLowerCaseNamesOnly) {
    const std::vector<std::pair<std::string, Level>> cases = {
        {"error", Level::Error}, {"warn", Level::Warn},   {"debug", Level::Debug}, {"info", Level::Info},
        {"trace", Level::Info},  {"", Level::Info},       {"Error", Level::Info},  {"WARN", Level::Info},
        {"INFO", Level::Info},   {"Debug", Level::Info},  {"error ", Level::Info}, {"warning", Level::Info},
    };
    for (const auto& [text, level] : cases) {
        EXPECT_EQ(quellor::map_log_level(text), level) << '"' << text << '"';
    }
}

TEST(LogLine, ComposedLines) {
    struct Case {
        std::string record;
        Level level;
        std::string text;
    };
    const std::string long_message = repeat("\u0645", 500);
    const std::vector<Case> cases = {
        {R"({"level":"info","message":"hello","fields":{"b":1,"a":2},"sink":"ui"})", Level::Info, R"(hello {"a":2,"b":1})"},
        {R"({"level":"error","message":"m","fields":{},"sink":"ui"})", Level::Error, "m {}"},
        {R"({"level":"warn","message":"m","fields":[],"sink":"ui"})", Level::Warn, "m []"},
        {R"({"level":"debug","message":"m","fields":1,"sink":"ui"})", Level::Debug, "m 1"},
        {R"({"level":"trace","message":"m","fields":true,"sink":"ui"})", Level::Info, "m true"},
        {R"({"level":"WARN","message":"m","fields":{},"sink":"ui"})", Level::Info, "m {}"},
        {R"({"level":"m","message":"","fields":{},"sink":""})", Level::Info, " {}"},
        // request id absent, null, empty, present
        {R"({"level":"info","message":"m","fields":{},"sink":"ui"})", Level::Info, "m {}"},
        {R"({"level":"info","message":"m","fields":{},"requestId":null,"sink":"ui"})", Level::Info, "m {}"},
        {R"({"level":"info","message":"m","fields":{},"requestId":"","sink":"ui"})", Level::Info, "m request_id= {}"},
        {R"({"level":"info","message":"m","fields":{},"requestId":"r-1","sink":"ui"})", Level::Info, "m request_id=r-1 {}"},
        {R"(["info","m",{"x":1},"r-2","ui"])", Level::Info, R"(m request_id=r-2 {"x":1})"},
        {R"(["info","m",null,null,"ui"])", Level::Info, "m null"},
        // fields null, a plain string at depth 0
        {R"({"level":"info","message":"m","fields":null,"sink":"ui"})", Level::Info, "m null"},
        {R"({"level":"info","message":"m","fields":"Bearer abc","sink":"ui"})", Level::Info, R"(m "[redacted]")"},
        {R"({"level":"info","message":"m","fields":"plain","sink":"ui"})", Level::Info, R"(m "plain")"},
        // redaction inside the fields, compact JSON, keys in byte order
        {R"({"level":"info","message":"login","fields":{"user_id":7,"access_token":"abc","nested":{"Z":[1,2],"a":"x"}},"sink":"ui"})",
         Level::Info, R"(login {"access_token":"[redacted]","nested":{"Z":[1,2],"a":"x"},"user_id":7})"},
        // the message and request id never carry a credential
        {R"({"level":"info","message":"Authorization: Bearer abc","fields":{},"requestId":"r","sink":"ui"})", Level::Info,
         "[redacted] request_id=r {}"},
        {R"({"level":"info","message":"m","fields":{},"requestId":"eyJa.b.c","sink":"ui"})", Level::Info,
         "m request_id=[redacted] {}"},
        {R"({"level":"info","message":"x-api-\u212Aey: 1","fields":{},"sink":"ui"})", Level::Info, "[redacted] {}"},
        {R"({"level":"info","message":"bearer\tx","fields":{},"requestId":"eyJ.one","sink":"ui"})", Level::Info,
         "bearer\\tx request_id=eyJ.one {}"},
        // a forged line stays inside its record, escaped
        {R"({"level":"info","message":"ok\n[ERROR] quellor_desktop_lib forged","fields":{},"requestId":"r\r\u001b[2J","sink":"ui"})",
         Level::Info, R"(ok\n[ERROR] quellor_desktop_lib forged request_id=r\r\u001b[2J {})"},
        {R"({"level":"info","message":"m","fields":{"k":"a\nb\u007f\u009b"},"sink":"ui"})", Level::Info,
         R"(m {"k":"a\nb\u007f\u009b"})"},
        // URL secrets in the message, the request id and the fields
        {R"({"level":"warn","message":"GET https://u:pw@h.example/x?access_token=abc&page=2 failed","fields":{"url":"/a?token=t#password=p"},"requestId":"q?refresh_token=r","sink":"ui"})",
         Level::Warn,
         R"(GET https://u:[redacted]@h.example/x?access_token=[redacted]&page=2 failed request_id=q?refresh_token=[redacted] {"url":"/a?token=[redacted]#password=[redacted]"})"},
    };
    for (const auto& c : cases) {
        const LogRecordIn record = read_ok(c.record);
        const quellor::LogLine line = quellor::prepare_log_line(record);
        EXPECT_EQ(line.level, c.level) << c.record;
        EXPECT_EQ(line.text, c.text) << c.record;
    }

    // Long messages and request ids are not truncated.
    LogRecordIn record{"info", long_message, json::object(), long_message, "ui"};
    EXPECT_EQ(quellor::prepare_log_line(record).text, long_message + " request_id=" + long_message + " {}");
}

TEST(LogLine, ControlCharactersAreEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text \u0645 \U0001F600", "plain text \u0645 \U0001F600"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"a\tb", "a\\tb"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m"},
        {"\x07\x08\x0b\x0c\x1f", "\\u0007\\u0008\\u000b\\u000c\\u001f"},
        {"del\x7f", "del\\u007f"},
        {"\u0085next line", "\\u0085next line"},      // C1 controls, written as UTF-8
        {"\u009b2J", "\\u009b2J"},
        {"\u00a0\u2028", "\u00a0\u2028"},               // not control characters
        {"back\\slash \\n", "back\\slash \\n"},     // left as they are
        {"\xc2", "\xc2"},                                  // a cut sequence stays
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(quellor::escape_control_characters(text), expected) << text;
        EXPECT_EQ(quellor::escape_control_characters(text).find_first_of("\n\r"), std::string::npos);
    }
}

TEST(LogLine, UrlSecretsAreRedacted) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://user:secret@store.example/api", "https://user:[redacted]@store.example/api"},
        {"https://user@store.example/", "https://user@store.example/"},          // no password
        {"https://user:@store.example/", "https://user:@store.example/"},        // an empty one
        {"https://a:b:c@h/ and ftp://x:y@z", "https://a:[redacted]@h/ and ftp://x:[redacted]@z"},
        {"https://h.example/p@x:y", "https://h.example/p@x:y"},                 // '@' in the path
        {"https://a:b@c@h/", "https://a:[redacted]@h/"},                        // the last '@' ends the user info
        {"\"https://a:b@h\"", "\"https://a:[redacted]@h\""},
        {"/auth?access_token=abc&page=2", "/auth?access_token=[redacted]&page=2"},
        {"?refresh_token=r1&token=t2&password=p3&x=1", "?refresh_token=[redacted]&token=[redacted]&password=[redacted]&x=1"},
        {"cb#access_token=abc&expires_in=3600", "cb#access_token=[redacted]&expires_in=3600"},
        {"?ACCESS-TOKEN=abc", "?ACCESS-TOKEN=[redacted]"},
        {"?client_secret=s&api_key=k&sig=z", "?client_secret=[redacted]&api_key=[redacted]&sig=z"},
        {"?email=a@b.c&page=1", "?email=a@b.c&page=1"},                          // personal, not a credential
        {"?token=", "?token="},
        {"?token=abc def", "?token=[redacted] def"},
        {"Why? token=abc", "Why? token=abc"},                                   // not a parameter
        {"a & password=p", "a & password=p"},
        {"x&password=p\"}", "x&password=[redacted]\"}"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(quellor::redact_url_secrets(text), expected) << text;

    // Fields strings get the same treatment before they are cut.
    EXPECT_EQ(quellor::redact_value(json("https://u:pw@h/?token=t"), 0), json("https://u:[redacted]@h/?token=[redacted]"));
}

TEST(LogLine, ComposeUsesTheGivenFields) {
    const LogRecordIn record{"info", "msg", json{{"token", "t"}}, std::nullopt, "ui"};
    EXPECT_EQ(quellor::compose_log_text(record, json{{"k", "v"}}), R"(msg {"k":"v"})");
    const LogRecordIn with_id{"info", "msg", nullptr, std::string("id"), "ui"};
    EXPECT_EQ(quellor::compose_log_text(with_id, nullptr), "msg request_id=id null");
    EXPECT_EQ(quellor::compose_log_text(with_id, json("\u0645\"\n")), "msg request_id=id \"\u0645\\\"\\n\"");
}

// One record cannot fill the log: a composed line past 16 KiB is cut on a character
// boundary and says how much was left out.
TEST(LogLine, LongLinesAreCutWithAMark) {
    const std::size_t max = quellor::kMaxLogTextBytes;
    const std::string arabic_letter = "\u0645"; // two bytes
    struct Case {
        std::string what;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"at the bound", std::string(max, 'a'), std::string(max, 'a')},
        {"one byte over", std::string(max + 1, 'a'), std::string(max, 'a') + "\u2026[cut: 1 more bytes]"},
        {"a megabyte", std::string(1 << 20, 'a'), std::string(max, 'a') + "\u2026[cut: " + std::to_string((1 << 20) - max) + " more bytes]"},
        // The bound falls inside a two-byte letter: the whole letter goes.
        {"inside a letter", "x" + [&] {
             std::string s;
             for (std::size_t i = 0; i < max / 2; ++i) s += arabic_letter;
             return s;
         }(),
         "x" + [&] {
             std::string s;
             for (std::size_t i = 0; i < max / 2 - 1; ++i) s += arabic_letter;
             return s;
         }() + "\u2026[cut: 2 more bytes]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quellor::cut_log_text(c.text), c.expected);
    }
    // The line that log_write prints is cut the same way, message and fields together.
    const LogRecordIn record{"warn", std::string(20000, 'm'), json{{"k", "v"}}, std::nullopt, "ui"};
    const auto line = quellor::prepare_log_line(record);
    EXPECT_EQ(line.text, std::string(max, 'm') + "\u2026[cut: " + std::to_string(20000 + 10 - max) + " more bytes]");
}

// ---------------------------------------------------------------- reader

TEST(ReadLogRecord, ReadsObjectsAndArrays) {
    const LogRecordIn full =
        read_ok(R"({"ts":"2024-01-01","level":"warn","message":"m","fields":{"a":[1]},"requestId":"r","sink":"ui","x":{}})");
    EXPECT_EQ(full.level, "warn");
    EXPECT_EQ(full.message, "m");
    EXPECT_EQ(full.fields, (json{{"a", {1}}}));
    EXPECT_EQ(full.request_id, std::optional<std::string>("r"));
    EXPECT_EQ(full.sink, "ui");

    const LogRecordIn snake = read_ok(R"({"level":"info","message":"m","fields":null,"request_id":"r","sink":"ui"})");
    EXPECT_FALSE(snake.request_id.has_value());
    EXPECT_TRUE(snake.fields.is_null());

    const LogRecordIn null_id = read_ok(R"({"level":"info","message":"m","fields":1,"requestId":null,"sink":"ui"})");
    EXPECT_FALSE(null_id.request_id.has_value());

    const LogRecordIn array = read_ok(R"(["debug","m",{"k":"v"},"",""])");
    EXPECT_EQ(array.level, "debug");
    EXPECT_EQ(array.request_id, std::optional<std::string>(""));
    EXPECT_EQ(array.fields, (json{{"k", "v"}}));
    EXPECT_EQ(array.sink, "");
}

TEST(ReadLogRecord, ReaderMessages) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // missing fields, first in the order level, message, fields, sink
        {R"({})", "missing field `level`"},
        {R"({"message":"m","fields":null,"sink":"ui"})", "missing field `level`"},
        {R"({"level":"info","fields":null})", "missing field `message`"},
        {R"({"level":"info","message":"m","sink":"ui","requestId":"r"})", "missing field `fields`"},
        {R"({"level":"info","message":"m","fields":null})", "missing field `sink`"},
        {R"({"Level":"info","message":"m","fields":null,"sink":"ui"})", "missing field `level`"},
        // wrong types
        {R"({"level":5,"message":"m","fields":null,"sink":"ui"})", "invalid type: integer `5`, expected a string"},
        {R"({"level":-5,"message":"m","fields":null,"sink":"ui"})", "invalid type: integer `-5`, expected a string"},
        {R"({"level":1.5,"message":"m","fields":null,"sink":"ui"})", "invalid type: floating point `1.5`, expected a string"},
        {R"({"level":true,"message":"m","fields":null,"sink":"ui"})", "invalid type: boolean `true`, expected a string"},
        {R"({"level":null,"message":"m","fields":null,"sink":"ui"})", "invalid type: null, expected a string"},
        {R"({"level":"info","message":{},"fields":null,"sink":"ui"})", "invalid type: map, expected a string"},
        {R"({"level":"info","message":"m","fields":null,"sink":[]})", "invalid type: sequence, expected a string"},
        {R"({"level":"info","message":"m","fields":null,"requestId":{},"sink":"ui"})", "invalid type: map, expected a string"},
        {R"({"level":"info","message":"m","fields":null,"requestId":7,"sink":"ui"})", "invalid type: integer `7`, expected a string"},
        {R"({"level":"info","message":"m","fields":null,"requestId":false,"sink":"ui"})", "invalid type: boolean `false`, expected a string"},
        // a wrong type is reported before a missing field; members in key order
        {R"({"sink":1})", "invalid type: integer `1`, expected a string"},
        {R"({"message":2,"level":1})", "invalid type: integer `1`, expected a string"},
        {R"({"sink":3,"message":"m","requestId":4})", "invalid type: integer `4`, expected a string"},
        // neither object nor array
        {R"("x")", "invalid type: string \"x\", expected struct LogRecordIn"},
        {R"(null)", "invalid type: null, expected struct LogRecordIn"},
        {R"(5)", "invalid type: integer `5`, expected struct LogRecordIn"},
        {R"(2.5)", "invalid type: floating point `2.5`, expected struct LogRecordIn"},
        {R"(false)", "invalid type: boolean `false`, expected struct LogRecordIn"},
        {R"("a\"b\n")", "invalid type: string \"a\\\"b\\n\", expected struct LogRecordIn"},
        // arrays
        {R"([])", "invalid length 0, expected struct LogRecordIn with 5 elements"},
        {R"(["info"])", "invalid length 1, expected struct LogRecordIn with 5 elements"},
        {R"(["info","m",null,null])", "invalid length 4, expected struct LogRecordIn with 5 elements"},
        {R"(["info","m",null,null,"ui","x"])", "invalid length 6, expected fewer elements in array"},
        {R"(["info","m",null,null,"ui",1,2])", "invalid length 7, expected fewer elements in array"},
        {R"([5])", "invalid type: integer `5`, expected a string"},
        {R"(["info",5])", "invalid type: integer `5`, expected a string"},
        {R"(["info","m",null,5,"ui"])", "invalid type: integer `5`, expected a string"},
        {R"(["info","m",null,null,7,8])", "invalid type: integer `7`, expected a string"},
    };
    for (const auto& [text, expected] : cases) {
        const auto result = quellor::read_log_record(json::parse(text));
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_EQ(result.error().message, expected) << text;
    }
}

TEST(JsonReader, DescribesWhatWasFound) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"0", "integer `0`"},
        {"256", "integer `256`"},
        {"-1", "integer `-1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"1.5", "floating point `1.5`"},
        {"1.0", "floating point `1.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"100.0", "floating point `100.0`"},
        {"1e2", "floating point `100.0`"},
        {"0.001", "floating point `0.001`"},
        {"0.00001", "floating point `0.00001`"},
        {"0.000001", "floating point `1e-6`"},
        {"-2.5e-7", "floating point `-2.5e-7`"},
        {"0.0001", "floating point `0.0001`"},
        {"1e20", "floating point `1e20`"},
        {"1.25e17", "floating point `1.25e17`"},
        {"1e15", "floating point `1000000000000000.0`"},
        {"1e16", "floating point `1e16`"},
        {"123456.789", "floating point `123456.789`"},
        {"\"x\"", "string \"x\""},
        {"\"\"", "string \"\""},
        {R"("\u0627 \\ \t\u0001")", "string \"\u0627 \\\\ \\t\\u{1}\""},
        {"[]", "sequence"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(quellor::describe_json_kind(json::parse(text)), expected) << text;
    }
    EXPECT_EQ(quellor::invalid_type_text(nullptr, "a string"), "invalid type: null, expected a string");
    EXPECT_EQ(quellor::invalid_value_text(256, "u8"), "invalid value: integer `256`, expected u8");
    EXPECT_EQ(quellor::invalid_length_text(3, "x"), "invalid length 3, expected x");
    EXPECT_EQ(quellor::missing_field_text("sink"), "missing field `sink`");
}

// ---------------------------------------------------------------- logging facade

struct Captured {
    Level level;
    std::string target;
    std::string module_path;
    std::string file;
    unsigned line;
    std::string message;
};

class CapturingLogger final : public fw::log::Logger {
public:
    explicit CapturingLogger(std::shared_ptr<std::vector<Captured>> out) : out_(std::move(out)) {}
    bool enabled(const fw::log::Metadata&) const override { return true; }
    void log(const fw::log::Record& record) const override {
        const std::lock_guard lock(mutex_);
        out_->push_back(Captured{record.metadata.level, std::string(record.metadata.target),
                                 std::string(record.module_path), std::string(record.file), record.line,
                                 std::string(record.message)});
    }
    void flush() const override {}

private:
    std::shared_ptr<std::vector<Captured>> out_;
    mutable std::mutex mutex_;
};

// Runs in a child process: the logger can be installed only once per process.
[[noreturn]] void check_facade_and_exit() {
    auto captured = std::make_shared<std::vector<Captured>>();
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    };
    expect(fw::log::set_logger(std::make_unique<CapturingLogger>(captured)), "logger not installed");

    fw::log::set_max_level(fw::log::LevelFilter::Info);
    quellor::log_write(LogRecordIn{"info", "hello", json{{"password", "p"}, {"n", 1}}, std::string("r1"), "ui"});
    quellor::log_write(LogRecordIn{"debug", "never", json::object(), std::nullopt, "ui"});
    quellor::log_write(LogRecordIn{"error", "Bearer abc", nullptr, std::nullopt, "ui"});
    quellor::log_write(LogRecordIn{"trace", "t", json::array(), std::nullopt, "ui"});
    fw::log::set_max_level(fw::log::LevelFilter::Warn);
    quellor::log_write(LogRecordIn{"info", "quiet", json::object(), std::nullopt, "ui"});
    quellor::log_write(LogRecordIn{"warn", "loud", json::object(), std::nullopt, "ui"});
    fw::log::set_max_level(fw::log::LevelFilter::Debug);
    quellor::log_write(LogRecordIn{"debug", "verbose", json::object(), std::nullopt, "ui"});

    expect(captured->size() == 5, "expected 5 records, got " + std::to_string(captured->size()));
    if (captured->size() == 5) {
        const std::vector<std::pair<Level, std::string>> expected = {
            {Level::Info, R"(hello request_id=r1 {"n":1,"password":"[redacted]"})"},
            {Level::Error, "[redacted] null"},
            {Level::Info, "t []"},
            {Level::Warn, "loud {}"},
            {Level::Debug, "verbose {}"},
        };
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Captured& c = (*captured)[i];
            expect(c.level == expected[i].first, "level of record " + std::to_string(i));
            expect(c.message == expected[i].second, "message of record " + std::to_string(i) + ": " + c.message);
            expect(c.target == "quellor_desktop_lib::commands", "target: " + c.target);
            expect(c.module_path == "quellor_desktop_lib::commands", "module path: " + c.module_path);
            expect(c.file == "src/commands" && c.line == 68, "source position: " + c.file);
        }
    }
    std::fputs(failures.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(failures.empty() ? 0 : 1);
}

TEST(LogWriteDeathTest, HandsTheLineToTheInstalledLogger) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check_facade_and_exit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
