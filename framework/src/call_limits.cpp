/*
 * Words the refusals for invoke calls that break a size or JSON limit. Each length check returns
 * nothing at or under its limit, so a length equal to the maximum passes.
 */
#include "fw/call_limits.hpp"

namespace fw {
namespace {

std::string quoted(std::string_view command) { return "`" + std::string(command) + "`"; }

} // namespace

std::optional<std::string> command_name_refusal(std::size_t length) {
    if (length <= kMaxCommandNameLength) return std::nullopt;
    return "invoke: the command name is longer than " + std::to_string(kMaxCommandNameLength) + " characters";
}

std::optional<std::string> arguments_length_refusal(std::string_view command, std::size_t length) {
    if (length <= kMaxArgumentsLength) return std::nullopt;
    return "invoke: the arguments of " + quoted(command) + " are longer than " + std::to_string(kMaxArgumentsLength) +
           " characters";
}

std::optional<std::string> byte_body_refusal(std::string_view command, std::size_t length) {
    if (length <= kMaxByteBodyLength) return std::nullopt;
    return "invoke: the byte body of " + quoted(command) + " is longer than " + std::to_string(kMaxByteBodyLength) +
           " bytes";
}

// TooDeep names the depth limit; NotJson, and any value the switch does not handle, gets the
// generic not-valid-JSON text.
std::string arguments_refusal(std::string_view command, PageJsonError error) {
    switch (error) {
    case PageJsonError::TooDeep:
        return "invoke: the arguments of " + quoted(command) + " are nested deeper than " +
               std::to_string(kMaxPageJsonDepth) + " levels";
    case PageJsonError::NotJson:
        break;
    }
    return "invoke: the arguments of " + quoted(command) + " are not valid JSON";
}

} // namespace fw
