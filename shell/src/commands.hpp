#pragma once
// The native commands a page may call.

#include "fw/app.hpp"

namespace quellor {

inline constexpr std::string_view kCommandsTarget = "quellor_desktop_lib::commands";

// Claims and answers a call of one of the thirteen commands; false for any other name.
bool dispatch_command(fw::CommandCall call);

} // namespace quellor
