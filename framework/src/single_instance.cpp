#include "fw/single_instance.hpp"

namespace fw {

Result<Plugin> single_instance_plugin(SingleInstanceCallback callback) {
    return PluginBuilder("single-instance")
        .setup([callback = std::move(callback)](const AppHandle&) -> Result<> { return {}; })
        .build();
}

} // namespace fw
