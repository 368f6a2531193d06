#pragma once
// The native commands a page may call.

#include "fw/app.hpp"

namespace quellor {

inline constexpr std::string_view kCommandsTarget = "quellor_desktop_lib::commands";

// Claims a call of one of the thirteen commands and answers it, at once or (for file
// and log work) later from the file worker; false for any other name.
bool dispatch_command(fw::CommandCall call);

} // namespace quellor
