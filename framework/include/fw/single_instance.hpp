#pragma once
// Keeps an application to one running instance per user: a later launch hands
// its arguments and working directory to the running one and exits with 0.

#include "fw/app.hpp"

#include <functional>
#include <string>
#include <vector>

namespace fw {

using SingleInstanceCallback =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// The plugin "single-instance". Its socket is /tmp/<identifier>_si.sock.
Result<Plugin> single_instance_plugin(SingleInstanceCallback callback);

} // namespace fw
