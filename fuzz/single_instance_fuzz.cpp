// Hand-over messages from another process: the reader takes exactly the well-formed
// ones, and a message it takes is the one our writer would have sent.
#include "fw/single_instance.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace si = fw::single_instance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto launch = si::decode_body(body);
    if (!launch) return 0;
    const std::string message = si::encode(*launch);
    constexpr std::size_t kHeader = 8; // "FWSI" and the body length
    if (message.size() < kHeader || std::string_view(message).substr(kHeader) != body) std::abort();
    return 0;
}
