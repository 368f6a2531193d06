#include "commands.hpp"

namespace quellor {

bool dispatch_command(fw::CommandCall) { return false; }

} // namespace quellor
