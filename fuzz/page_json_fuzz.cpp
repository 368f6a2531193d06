// Any text a page posts: the reader gives a value or a reason, never crashes, refuses
// what nests too deep, and what it gives survives being written and read again.
#include "fw/page_json.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)fw::replace_lone_surrogate_escapes(text);
    // A small limit lets the fuzzer reach the depth refusal with short inputs.
    constexpr std::size_t kDepth = 8;
    const auto parsed = fw::parse_page_json(text, kDepth);
    const bool too_deep = fw::nests_deeper_than(text, kDepth);
    if (const auto* error = std::get_if<fw::PageJsonError>(&parsed)) {
        if (*error == fw::PageJsonError::TooDeep && !too_deep) std::abort();
        return 0;
    }
    if (too_deep) std::abort(); // a value came back from text that nests too deep
    const auto& value = std::get<nlohmann::json>(parsed);
    const std::string written = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!std::holds_alternative<nlohmann::json>(fw::parse_page_json(written, kDepth))) std::abort();
    return 0;
}
