// Store-server addresses as a person types them: the check never crashes, and an
// address it accepts is accepted again unchanged.
#include "server_address.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto result = quellor::normalize_server_address(input);
    if (const auto* address = std::get_if<std::string>(&result)) {
        const auto again = quellor::normalize_server_address(*address);
        const auto* same = std::get_if<std::string>(&again);
        if (!same || *same != *address) std::abort();
    }
    return 0;
}
