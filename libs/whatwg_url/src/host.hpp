// Internal: the host parser working on code points, shared with url.cpp.
#pragma once

#include <optional>
#include <string_view>

#include "whatwg_url/url.hpp"

namespace whatwg::detail {

// Host parser of the WHATWG URL Standard. `is_opaque` is true for hosts of
// non-special URLs.
std::optional<Host> parse_host(std::u32string_view input, bool is_opaque);

}  // namespace whatwg::detail
