// The rasteriser choice: the processor only on machines without a GPU, never against the user.

#include "fw/rasteriser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ChoiceCase {
    std::optional<std::string_view> user_setting;
    bool gpu_render_node;
    bool cpu;
};

// Listings name the case, not the struct's raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << "setting " << (c.user_setting ? testing::PrintToString(std::string(*c.user_setting)) : "none") << ", "
         << (c.gpu_render_node ? "render node" : "no render node");
}

class RasteriserChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RasteriserChoice, FollowsTheMachineUnlessTheUserHasChosen) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(fw::choose_cpu_rasteriser(c.user_setting, c.gpu_render_node), c.cpu);
}

INSTANTIATE_TEST_SUITE_P(Cases, RasteriserChoice,
                         ::testing::Values(ChoiceCase{std::nullopt, false, true}, ChoiceCase{std::nullopt, true, false},
                                           ChoiceCase{"0", false, false}, ChoiceCase{"", false, false},
                                           ChoiceCase{"1", true, false}),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return "case" + std::to_string(info.index); });

class RenderNode : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quellor-dri-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void touch(const char* name) const { std::ofstream(dir_ / name).put('\n'); }
    fs::path dir_;
};

TEST_F(RenderNode, OnlyARenderNodeCounts) {
    EXPECT_FALSE(fw::has_gpu_render_node(dir_)) << "empty folder";
    touch("card0");  // a display controller alone renders nothing
    EXPECT_FALSE(fw::has_gpu_render_node(dir_));
    touch("renderD128");
    EXPECT_TRUE(fw::has_gpu_render_node(dir_));
}

TEST_F(RenderNode, AMissingFolderMeansNoGpu) {
    EXPECT_FALSE(fw::has_gpu_render_node(dir_ / "absent"));
}

}  // namespace
