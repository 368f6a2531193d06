// Any text a page posts: the reader either gives a value or nothing, never crashes,
// and what it gives survives being written and read again.
#include "fw/page_json.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)fw::replace_lone_surrogate_escapes(text);
    const auto value = fw::parse_page_json(text);
    if (!value) return 0;
    const std::string written = value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto again = fw::parse_page_json(written);
    if (!again) std::abort(); // our own output must read back
    return 0;
}
