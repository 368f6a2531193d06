// Log records as a page sends them: reading, redaction and the composed line never
// crash, and one record is always exactly one line.
#include "fw/page_json.hpp"
#include "log_record.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = fw::parse_page_json(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto* value = std::get_if<nlohmann::json>(&parsed);
    if (!value) return 0;
    const auto record = quellor::read_log_record(*value);
    if (!record) return 0;
    const quellor::LogLine line = quellor::prepare_log_line(record.value());
    for (const char c : line.text) {
        if (c == '\n' || c == '\r') std::abort();
    }
    return 0;
}
