// The bounds on one command call: real use passes, the rest is refused with a clear text.

#include "fw/call_limits.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// The page measures text in UTF-16 units; for ASCII text each byte is one unit, so the byte count
// equals the unit count. It is correct only for ASCII input, and every payload below is built from
// ASCII.
std::size_t utf16_units(const std::string& ascii) { return ascii.size(); }

// Realistic payloads must pass every bound, and the arguments must also stay below a quarter of
// the argument bound so that ordinary growth does not start failing calls.
TEST(CallLimits, RealCallsFitComfortably) {
    // A 64 KiB receipt as the page sends it: an array of numbers in an object.
    nlohmann::json receipt = nlohmann::json::object();
    receipt["data"] = nlohmann::json::array();
    // Each value is between 200 and 255, so it prints as three digits plus a comma. That gives
    // about 65536 × 4 = 262144 characters, and four times that (about 1 MiB) is still well under
    // the argument bound.
    for (int i = 0; i < 64 * 1024; ++i) receipt["data"].push_back(200 + i % 56);
    const std::string receipt_text = receipt.dump();
    // A signed-in session as one string argument, and a log record with fields.
    const std::string session = nlohmann::json{{"sessionJson", std::string(20 * 1024, 's')}}.dump();
    const std::string record =
        nlohmann::json{{"record", {{"level", "info"}, {"message", std::string(400, 'm')}, {"fields", {{"a", 1}}}, {"sink", "ui"}}}}
            .dump();
    // Pointers let one loop check all three texts without copying them.
    for (const std::string* text : {&receipt_text, &session, &record}) {
        EXPECT_EQ(fw::arguments_length_refusal("print_raw", utf16_units(*text)), std::nullopt);
        EXPECT_LT(utf16_units(*text) * 4, fw::kMaxArgumentsLength); // room to spare
    }
    EXPECT_EQ(fw::byte_body_refusal("print_raw", 64 * 1024), std::nullopt);
    // A long command name of the kind actually sent must still fit under the name bound.
    EXPECT_EQ(fw::command_name_refusal(std::string_view("plugin:window|internal_toggle_maximize").size()), std::nullopt);
}

// Each bound is tried exactly at its limit, where the call is accepted, and one past it, where it
// is refused. Where a third case is given, a far larger value shows that the refusal text names
// the bound and not the size that was sent.
TEST(CallLimits, EachBoundAndItsText) {
    // `refusal` is what the function returned and `expected` is the wanted text; nullopt in either
    // means the call is accepted.
    struct Case {
        std::optional<std::string> refusal;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {fw::command_name_refusal(fw::kMaxCommandNameLength), std::nullopt},
        {fw::command_name_refusal(fw::kMaxCommandNameLength + 1),
         "invoke: the command name is longer than 256 characters"},
        {fw::arguments_length_refusal("log_write", fw::kMaxArgumentsLength), std::nullopt},
        {fw::arguments_length_refusal("log_write", fw::kMaxArgumentsLength + 1),
         "invoke: the arguments of `log_write` are longer than 4194304 characters"},
        {fw::arguments_length_refusal("log_write", 200u * 1024 * 1024),
         "invoke: the arguments of `log_write` are longer than 4194304 characters"},
        {fw::byte_body_refusal("print_raw", fw::kMaxByteBodyLength), std::nullopt},
        {fw::byte_body_refusal("print_raw", fw::kMaxByteBodyLength + 1),
         "invoke: the byte body of `print_raw` is longer than 1048576 bytes"},
        {fw::byte_body_refusal("print_raw", 20'000'000), "invoke: the byte body of `print_raw` is longer than 1048576 bytes"},
        {fw::arguments_refusal("log_write", fw::PageJsonError::TooDeep),
         "invoke: the arguments of `log_write` are nested deeper than 128 levels"},
        {fw::arguments_refusal("print_raw", fw::PageJsonError::NotJson),
         "invoke: the arguments of `print_raw` are not valid JSON"},
    };
    // Comparing the two optionals checks in one step whether a refusal happened and what its text
    // says.
    for (const Case& c : cases) EXPECT_EQ(c.refusal, c.expected);
}

} // namespace
