#pragma once
// Where web content is rasterised. Without a GPU, the engine's GPU rasteriser runs on a
// software GL driver: slower than its own processor rasteriser and holding far more memory
// (the GL driver's buffers), so on such machines the processor rasteriser is chosen.

#include <filesystem>
#include <optional>
#include <string_view>

namespace fw {

// True when `dri_dir` holds a GPU render node ("renderD128" and the like).
bool has_gpu_render_node(const std::filesystem::path& dri_dir = "/dev/dri");

// Whether to ask for the processor rasteriser. A setting the user has made (`user_setting`,
// any value, even empty) is theirs and stays; otherwise only when there is no GPU render node.
bool choose_cpu_rasteriser(std::optional<std::string_view> user_setting, bool gpu_render_node);

}  // namespace fw
