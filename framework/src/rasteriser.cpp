/*
 * Decides on CPU rasterisation only when the user set nothing and the DRI directory has no renderD
 * entry; a missing or unreadable directory counts as having none.
 */
#include "fw/rasteriser.hpp"

#include <system_error>

namespace fw {

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

bool choose_cpu_rasteriser(std::optional<std::string_view> user_setting, bool gpu_render_node) {
    return !user_setting && !gpu_render_node;
}

}  // namespace fw
