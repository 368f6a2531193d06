// Command arguments as they reach the shell: the first byte picks the command and
// whether the body is JSON text or raw bytes; the rest is the body. The call's bounds,
// the JSON reader and every argument reader take it without crashing, and every
// refusal names the command.
#include "command_args.hpp"
#include "fw/call_limits.hpp"
#include "fw/page_json.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Reader {
    std::string_view command;
    std::string_view key;
    int kind; // 0 required string, 1 optional string, 2 bytes, 3 log record
};

constexpr std::array<Reader, 5> kReaders{{
    {"write_settings", "webAppUrl", 0},
    {"write_auth_session", "sessionJson", 0},
    {"open_cash_drawer", "printerName", 1},
    {"print_raw", "data", 2},
    {"log_write", "record", 3},
}};

template <class T>
void check(const quellor::Read<T>& read, std::string_view command) {
    if (const auto* error = std::get_if<quellor::ArgError>(&read)) {
        if (error->text.find("`" + std::string(command) + "`") == std::string::npos) std::abort();
    }
}

void read_all(const Reader& reader, const quellor::CommandBody& body) {
    switch (reader.kind) {
    case 0: check(quellor::read_required_string(reader.command, body, reader.key), reader.command); break;
    case 1: check(quellor::read_optional_string(reader.command, body, reader.key), reader.command); break;
    case 2: check(quellor::read_byte_array(reader.command, body, reader.key), reader.command); break;
    default: check(quellor::read_log_record_arg(reader.command, body, reader.key), reader.command); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Reader& reader = kReaders[data[0] % kReaders.size()];
    const bool raw_bytes = (data[0] / kReaders.size()) % 2 == 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (raw_bytes) {
        if (fw::byte_body_refusal(reader.command, text.size())) return 0;
        read_all(reader, quellor::CommandBody(fw::CommandCall::Bytes(text.begin(), text.end())));
        return 0;
    }
    if (fw::arguments_length_refusal(reader.command, text.size())) return 0;
    auto parsed = fw::parse_page_json(text);
    if (auto* error = std::get_if<fw::PageJsonError>(&parsed)) {
        (void)fw::arguments_refusal(reader.command, *error);
        return 0;
    }
    read_all(reader, quellor::CommandBody(std::move(std::get<nlohmann::json>(parsed))));
    return 0;
}
