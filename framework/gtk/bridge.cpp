// The page-side command bridge.

#include "state.hpp"

namespace fw::detail {

void install_bridge(const std::shared_ptr<AppState>&, const std::shared_ptr<WindowState>&, WebKitUserContentManager*) {}

} // namespace fw::detail
