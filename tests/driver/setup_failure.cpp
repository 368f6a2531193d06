// A minimal application whose setup hook fails: the framework must report the
// failure and end the process with status 101 before any window opens.

#include "fw/app.hpp"

int main() {
    fw::AppContext context;
    context.config.identifier = "com.quellor.setup-failure-probe";
    context.assets = std::make_unique<fw::EmbeddedAssets>(fw::AssetTable{});
    fw::Builder builder = fw::Builder::default_builder();
    builder.setup([](const fw::AppHandle&) -> fw::Result<> { return fw::Error{"the window could not be built"}; });
    auto app = std::move(builder).build(std::move(context));
    if (!app) return 2;
    app.value().run();
}
