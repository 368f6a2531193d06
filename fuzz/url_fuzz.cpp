// The URL parser: no crash on any bytes, and a parsed URL's serialisation parses to
// the same serialisation.
#include "whatwg_url/url.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto url = whatwg::parse(input);
    if (!url) return 0;
    const std::string href = url->href();
    const auto again = whatwg::parse(href);
    if (!again || again->href() != href) std::abort();
    // Relative references against a parsed base go through the other half of the parser.
    (void)whatwg::parse(input, &*url);
    return 0;
}
